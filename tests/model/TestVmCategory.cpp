/*
 * Exercises VmCategory: table-driven matching of an address filter and a keyword filter against a
 * VmURL, edits made through the group's own dictionary, the three constructors, and StartEdit.
 * StartEdit gets its editor from a factory registered on VmEditors. It hands the editor the
 * current values and, only when the editor closes with action 1, stores what the editor returns
 * under keys "1" to "4". The fake editor writes into a Script owned by the test, so the factory is
 * cleared before that Script goes out of scope.
 */
#include "model/VmCategory.h"
#include "model/VmEditors.h"
#include "model/VmURL.h"
#include "support/VmTestPrograms.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The Smart Group: matching, its shared dictionary, and the editor round.
class TestVmCategory : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void matching_data();
    void matching();
    void changesThroughTheDictionaryTakeEffect();
    void constructors();
    void startEdit_data();
    void startEdit();
};

void TestVmCategory::matching_data() {
    QTest::addColumn<QString>("urlFilter");
    QTest::addColumn<QString>("keywordFilter");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("keywords");
    QTest::addColumn<bool>("matches");

    // A filter of just "*" matches even an empty address with no keywords.
    QTest::newRow("* matches everything") << u"*"_s << QString() << QString() << QString() << true;
    QTest::newRow("empty filters match nothing")
        << QString() << QString() << u"http://a/"_s << u"x"_s << false;
    QTest::newRow("case ignored in the address")
        << u"HTTP:"_s << QString() << u"http://a/"_s << QString() << true;
    QTest::newRow("case ignored in keywords") << QString() << u"os x"_s << u"x"_s << u"OS X, MacOS"_s << true;
    // With a blank before it, "*" is an ordinary entry found only in an address that contains a
    // star, as the next row shows.
    QTest::newRow("blank and * is no match-all")
        << u" *"_s << QString() << u"http://a/"_s << QString() << false;
    QTest::newRow("blank and * matches a star")
        << u" *"_s << QString() << u"http://a/*"_s << QString() << true;
    QTest::newRow("trailing comma") << u"ftp:,"_s << QString() << u"http://a/"_s << QString() << false;
    QTest::newRow("entries are trimmed")
        << u"http:, https:"_s << QString() << u"https://a/"_s << QString() << true;
    // The address entry ".pdf" misses here, but the keyword entry hits, so either filter alone is
    // enough.
    QTest::newRow("keywords alone") << u".pdf"_s << u"MacOS"_s << u"http://a/"_s << u"macos"_s << true;
    QTest::newRow("keyword substring") << QString() << u"OS X"_s << u"x"_s << u"OS X, MacOS"_s << true;
    QTest::newRow("empty and blank entries") << u",, ,"_s << u" , "_s << u"http://a/"_s << u"a, b"_s << false;
    QTest::newRow("empty entry of the movie list")
        << u".mov,.qt,.movie,.moov,.wmf,.mp3,.avi,.mpeg,.mpg,,.aiff"_s << QString() << u"http://a/x.html"_s
        << QString() << false;
}

void TestVmCategory::matching() {
    QFETCH(QString, urlFilter);
    QFETCH(QString, keywordFilter);
    QFETCH(QString, address);
    QFETCH(QString, keywords);
    QFETCH(bool, matches);
    const VmCategory group(u"G"_s, urlFilter, keywordFilter);
    // The second VmURL argument plays no part in these rows.
    QCOMPARE(group.MatchURL(VmURL(address, QString(), keywords)), matches);
}

// Key "2" holds the address filter and key "3" the keyword filter, and writes through
// GetDictionary() show up in the next MatchURL. Matching therefore reads the dictionary at each
// call.
void TestVmCategory::changesThroughTheDictionaryTakeEffect() {
    VmCategory group(u"G"_s, u".pdf"_s, QString());
    const VmURL url(u"http://a/b.zip"_s);
    QVERIFY(!group.MatchURL(url));
    group.GetDictionary().SetValue(u"2"_s, VmValue(u".zip"_s));
    QCOMPARE(group.GetProperty(u"2"_s), u".zip"_s);
    QVERIFY(group.MatchURL(url));
    // With key "2" emptied, no filter entry is left, and the address no longer matches.
    group.SetProperty(u"2"_s, QString());
    QVERIFY(!group.MatchURL(url));
    group.SetProperty(u"3"_s, u"tag"_s);
    QVERIFY(group.MatchURL(VmURL(u"x"_s, QString(), u"a TAG"_s)));
}

// The default group has only keys "1" to "3" and still answers black for the absent colour key
// "4". A name-only group keeps its name under "1". A dictionary-built group gets "2" and "3"
// filled in and keeps extra keys in order. It shows the integer 7 as the text "7", parses
// "10-20-30" into QColor(10, 20, 30), and must not share the passed dictionary object.
void TestVmCategory::constructors() {
    const VmCategory empty;
    QCOMPARE(empty.GetDictionary().Keys(), QStringList({u"1"_s, u"2"_s, u"3"_s}));
    QVERIFY(!empty.MatchURL(VmURL(u"http://a/"_s)));
    QCOMPARE(empty.GetColorProperty(u"4"_s), QColor(0, 0, 0));
    QCOMPARE(VmCategory(u"Name"_s).GetProperty(u"1"_s), u"Name"_s);

    VmDictionary properties;
    properties.SetValue(u"1"_s, VmValue(u"Online/News"_s));
    properties.SetValue(u"4"_s, VmValue(u"10-20-30"_s));
    properties.SetValue(u"extra"_s, VmValue(7));
    const VmCategory loaded(properties);
    QCOMPARE(loaded.GetDictionary().Keys(), QStringList({u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"extra"_s}));
    QCOMPARE(loaded.GetProperty(u"extra"_s), u"7"_s);
    QCOMPARE(loaded.GetColorProperty(u"4"_s), QColor(10, 20, 30));
    QVERIFY(!loaded.GetDictionary().IsSameObject(properties));
}

namespace {
// Answers the getters with fixed texts and records what it was handed.
class FakeCategoryEditor final : public VmCategoryEditor {
public:
    // `closeAction` and the four texts and colour are what the getters return. `handed` collects,
    // in call order, what the setters received, followed by "closed".
    struct Script {
        int closeAction = 1;
        QString folder, name, urlFilter, keywords;
        QColor colour;
        QStringList handed;
    };
    // Only points at the Script, so the Script must outlive every editor the factory makes.
    explicit FakeCategoryEditor(Script* script)
        : myScript(script) {}
    void SetCombinedName(const QString& name) override { myScript->handed.append(name); }
    void SetURLFilter(const QString& filter) override { myScript->handed.append(filter); }
    void SetKeywordFilder(const QString& filter) override { myScript->handed.append(filter); }
    // Recorded as the colour's "#rrggbb" name, for example "#000000" for black.
    void SetColor(const QColor& colour) override { myScript->handed.append(colour.name()); }
    void ShowModal() override {}
    int GetCloseAction() override { return myScript->closeAction; }
    QString GetFolderNameString() override { return myScript->folder; }
    QString GetMinorNameString() override { return myScript->name; }
    QString GetURLFilterString() override { return myScript->urlFilter; }
    QString GetKeywordString() override { return myScript->keywords; }
    QColor GetTextColor() override { return myScript->colour; }
    void Close() override { myScript->handed.append(u"closed"_s); }

private:
    Script* myScript;
};
} // namespace

// `stored` lists the values of keys "1" to "4" after StartEdit. On close action 1, folder and name
// are joined with "/", or the name is used alone when there is no folder. A filter of only blanks
// becomes "*", while a non-blank filter keeps its leading blanks. "kw" and QColor(1, 2, 3) come
// back as "kw" and "1-2-3". Action 2 leaves the old values and adds no key "4".
void TestVmCategory::startEdit_data() {
    QTest::addColumn<int>("closeAction");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("urlFilter");
    QTest::addColumn<QStringList>("stored"); // "1", "2", "3", "4" afterwards

    QTest::newRow("unchanged with folder")
        << 1 << u"Archives"_s << u"Mac Downloads Files"_s << u".sit"_s
        << QStringList{u"Archives/Mac Downloads Files"_s, u".sit"_s, u"kw"_s, u"1-2-3"_s};
    QTest::newRow("no folder") << 1 << QString() << u"Solo"_s << u".sit"_s
                               << QStringList{u"Solo"_s, u".sit"_s, u"kw"_s, u"1-2-3"_s};
    QTest::newRow("blank filter becomes *")
        << 1 << QString() << u"N"_s << u"   "_s << QStringList{u"N"_s, u"*"_s, u"kw"_s, u"1-2-3"_s};
    QTest::newRow("leading blanks kept")
        << 1 << QString() << u"N"_s << u"  .pdf"_s << QStringList{u"N"_s, u"  .pdf"_s, u"kw"_s, u"1-2-3"_s};
    QTest::newRow("cancel writes nothing")
        << 2 << u"X"_s << u"Y"_s << u"Z"_s
        << QStringList{u"Archives/Mac Downloads Files"_s, u".sit,.dmg"_s, QString(), QString()};
}

void TestVmCategory::startEdit() {
    QFETCH(int, closeAction);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, urlFilter);
    QFETCH(QStringList, stored);
    // The slash-containing name is handed to SetCombinedName unchanged, as the expected `handed`
    // list shows.
    VmCategory group(u"Archives/Mac Downloads Files"_s, u".sit,.dmg"_s, QString());
    QVERIFY(!group.StartEdit()); // no editor registered
    // Brace order follows the Script fields: closeAction, folder, name, urlFilter, keywords "kw",
    // colour, then an empty `handed`.
    FakeCategoryEditor::Script script{closeAction, folder, name, urlFilter, u"kw"_s, QColor(1, 2, 3), {}};
    VmEditors::SetCategoryEditorFactory([&] { return std::make_unique<FakeCategoryEditor>(&script); });
    QCOMPARE(group.StartEdit(), closeAction == 1);
    // An empty factory restores the no-editor state for later tests and drops the lambda that
    // refers to the local `script`.
    VmEditors::SetCategoryEditorFactory({});
    // Both cases see the same hand-over: the keyword filter is empty, the colour is black because
    // key "4" is absent, and Close runs whether the edit is accepted or cancelled.
    QCOMPARE(script.handed, QStringList({u"Archives/Mac Downloads Files"_s, u".sit,.dmg"_s, QString(),
                                         u"#000000"_s, u"closed"_s}));
    QCOMPARE(group.GetProperty(u"1"_s), stored[0]);
    QCOMPARE(group.GetProperty(u"2"_s), stored[1]);
    QCOMPARE(group.GetProperty(u"3"_s), stored[2]);
    QCOMPARE(group.GetProperty(u"4"_s), stored[3]);
    QCOMPARE(group.GetDictionary().HasKey(u"4"_s), closeAction == 1);
}

VORL_TEST_MAIN(TestVmCategory)
#include "TestVmCategory.moc"
