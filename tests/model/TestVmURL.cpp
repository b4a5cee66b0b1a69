/*
 * Tests VmURL, the link record. A record is built from text, from a file or from a dictionary, and
 * its texts are read back through the getters, PropertyView, a clone and its dictionary. The tests
 * scan kinds 1 to 10, derive file and host names from the address, and drive editing through a
 * fake editor registered with the VmEditors factory. An unknown kind raises an error dialog and
 * ends the program; VmScriptedDialogs and VmTerminatorRecorder catch both so the test can check
 * them.
 */
#include "model/VmEditors.h"
#include "model/VmURL.h"

#include "core/VmTools.h"
#include "support/VmPlatformRecorders.h"
#include "support/VmScriptedDialogs.h"
#include "support/VmTestPrograms.h"

#include <QMap>
#include <QTemporaryFile>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The URL record: kinds, stripping, properties, the dictionary form, file and host names, editing.
class TestVmURL : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void kinds_data();
    void kinds();
    void constructorsStripCarriageReturns_data();
    void constructorsStripCarriageReturns();
    void newRecordAndProperties();
    void dictionaryAndClone();
    void textsReadBackAsSet_data();
    void textsReadBackAsSet();
    void fileAndHostNames_data();
    void fileAndHostNames();
    void fileRecord();
    void startEdit();
    void unknownKindStopsTheProgram_data();
    void unknownKindStopsTheProgram();
};

// Each row gives an address, the kinds from 1 to 10 that IsURLKind accepts in ascending order, the
// single kind GetURLKind picks (-1 when it picks none), and the archive and download flags. The
// rows show that matching ignores case and finds text anywhere in the address: ".gif" inside the
// host, "aim:" inside "claim:", ".gz" inside ".gzip". When several kinds match, GetURLKind does
// not take the lowest: "local mp3" gives 4 over 3 and 10, and "zip" gives -1 despite 6, 7 and 8.
void TestVmURL::kinds_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QList<int>>("kinds");
    QTest::addColumn<int>("urlKind");
    QTest::addColumn<bool>("archived");
    QTest::addColumn<bool>("downloadable");

    QTest::newRow("picture, any case")
        << u"http://h.example/a/b.JPG"_s << QList<int>{2, 6} << 2 << false << true;
    QTest::newRow("zip") << u"http://h.example/x.zip"_s << QList<int>{6, 7, 8} << -1 << true << true;
    QTest::newRow("mailto") << u"mailto:a@h.example"_s << QList<int>{5} << 5 << false << false;
    QTest::newRow("aim") << u"aim:goim?screenname=x"_s << QList<int>{9} << -1 << false << false;
    QTest::newRow("claim: holds aim:")
        << u"http://h.example/claim:x"_s << QList<int>{6, 9} << -1 << false << false;
    QTest::newRow("local mp3: media before file")
        << u"file:///Users/a/song.mp3"_s << QList<int>{3, 4, 10} << 4 << false << false;
    QTest::newRow("local folder") << u"file:///Users/"_s << QList<int>{3} << 3 << false << false;
    QTest::newRow("picture and file") << u"FILE:///a.png"_s << QList<int>{2, 3} << 2 << false << false;
    QTest::newRow(".gif in the host")
        << u"http://img.gif.example/"_s << QList<int>{2, 6} << 2 << false << true;
    QTest::newRow("wmf is a picture first")
        << u"http://h.example/x.wmf"_s << QList<int>{2, 4, 6} << 2 << false << true;
    QTest::newRow(".mov matches .movie")
        << u"http://h.example/a.movie"_s << QList<int>{4, 6} << 4 << false << true;
    QTest::newRow(".gz matches .gzip")
        << u"ftp://h.example/a.gzip"_s << QList<int>{1, 6, 8} << 1 << true << true;
    QTest::newRow("empty element of kind 4 matches nothing")
        << u"https://h.example/page.html"_s << QList<int>{6} << -1 << false << true;
    // An empty address matches no kind, yet it still reports as downloadable.
    QTest::newRow("empty address") << QString() << QList<int>{} << -1 << false << true;
}

// IsQTMedia must agree with membership of kind 4, and IsRealURL with the presence of "://", so
// "mailto:" and "aim:" rows are not real URLs.
void TestVmURL::kinds() {
    QFETCH(QString, address);
    QFETCH(QList<int>, kinds);
    QFETCH(int, urlKind);
    QFETCH(bool, archived);
    QFETCH(bool, downloadable);
    const VmURL url(address);
    QList<int> found;
    // The scan stays inside 1 to 10 because 0 and 11 raise the error dialog and end the program
    // (see unknownKindStopsTheProgram). Widening it needs that capture in place.
    for (int kind = 1; kind <= 10; ++kind) {
        if (url.IsURLKind(kind))
            found.append(kind);
    }
    QCOMPARE(found, kinds);
    QCOMPARE(url.GetURLKind(), urlKind);
    QCOMPARE(url.IsArchivedFile(), archived);
    QCOMPARE(url.IsDownloadable(), downloadable);
    QCOMPARE(url.IsQTMedia(), kinds.contains(4));
    QCOMPARE(url.IsRealURL(), address.contains(u"://"_s));
}

// Only carriage returns at the very end are dropped. With "\r\n" the line feed is last, so both
// characters stay. An inner "\r" stays, and "\r\r" alone becomes empty.
void TestVmURL::constructorsStripCarriageReturns_data() {
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("stored");
    QTest::newRow("two carriage returns") << u"http://a/\r\r"_s << u"http://a/"_s;
    QTest::newRow("carriage return and line feed") << u"http://a/\r\n"_s << u"http://a/\r\n"_s;
    QTest::newRow("line feed") << u"http://a/\n"_s << u"http://a/\n"_s;
    QTest::newRow("only carriage returns") << u"\r\r"_s << QString();
    QTest::newRow("inner carriage return") << u"a\rb"_s << u"a\rb"_s;
}

void TestVmURL::constructorsStripCarriageReturns() {
    QFETCH(QString, given);
    QFETCH(QString, stored);
    // The one-, three- and four-argument text constructors all store key "1" with the same
    // stripping.
    QCOMPARE(VmURL(given).GetProperty(u"1"_s), stored);
    QCOMPARE(VmURL(given, u"t"_s, u"k"_s).GetProperty(u"1"_s), stored);
    QCOMPARE(VmURL(given, u"t"_s, u"k"_s, u"dropped"_s).GetProperty(u"1"_s), stored);
    // Only the text constructors strip.
    VmURL url;
    // SetProperty and the dictionary constructor keep the text exactly, so a trailing "\r"
    // survives on these paths.
    url.SetProperty(u"1"_s, given);
    QCOMPARE(url.GetProperty(u"1"_s), given);
    VmDictionary properties;
    properties.SetValue(u"1"_s, VmValue(given));
    QCOMPARE(VmURL(properties).GetProperty(u"1"_s), given);
}

// A new record reads "Never" under "5" and takes its second and third arguments as "3" and "4". It
// leaves "2", "6" and "7" empty, and the fourth argument appears under no key of its dictionary.
void TestVmURL::newRecordAndProperties() {
    VmURL url(u"http://a/"_s, u"Title"_s, u"tags"_s, u"fourth"_s);
    QCOMPARE(url.GetProperty(u"5"_s), u"Never"_s);
    QCOMPARE(url.GetProperty(u"3"_s), u"Title"_s);
    QCOMPARE(url.GetProperty(u"4"_s), u"tags"_s);
    QCOMPARE(url.GetProperty(u"2"_s), QString());
    QCOMPARE(url.GetProperty(u"6"_s), QString());
    QCOMPARE(url.GetBooleanProperty(u"7"_s), false);
    QCOMPARE(url.GetProperty(u"7"_s), QString());
    // An empty colour text reads as black.
    QCOMPARE(url.GetColorProperty(u"6"_s), QColor(0, 0, 0));
    QCOMPARE(url.GetFileExtension(), u"http://a/"_s);
    const VmDictionary properties = url.GetAsDictionary();
    for (qsizetype i = 0; i < properties.Count(); ++i)
        QVERIFY(properties.ValueAt(i).ToText() != u"fourth"_s);

    // SetProperty ignores "7", the unknown key "8" and an empty key; the flag changes only through
    // SetBooleanProperty.
    url.SetProperty(u"7"_s, u"true"_s);
    url.SetProperty(u"8"_s, u"x"_s);
    url.SetProperty(QString(), u"x"_s);
    QCOMPARE(url.GetBooleanProperty(u"7"_s), false);
    QCOMPARE(url.GetProperty(u"8"_s), QString());
    url.SetBooleanProperty(u"7"_s, true);
    // SetBooleanProperty on a text key such as "6" changes nothing.
    url.SetBooleanProperty(u"6"_s, true);
    QCOMPARE(url.GetBooleanProperty(u"7"_s), true);
    QCOMPARE(url.GetBooleanProperty(u"6"_s), false);
    QCOMPARE(url.GetProperty(u"6"_s), QString());
    // In the dictionary the flag reads "true" when set and empty text when cleared (checked at the
    // end).
    QCOMPARE(url.GetAsDictionary().Value(u"7"_s).ToText(), u"true"_s);
    // A colour is stored as decimal components joined by dashes: (5, 10, 200) becomes "5-10-200",
    // which reads back as the same QColor.
    url.SetColorProperty(u"6"_s, QColor(5, 10, 200));
    QCOMPARE(url.GetProperty(u"6"_s), u"5-10-200"_s);
    QCOMPARE(url.GetColorProperty(u"6"_s), QColor(5, 10, 200));
    url.SetBooleanProperty(u"7"_s, false);
    QCOMPARE(url.GetAsDictionary().Value(u"7"_s).ToText(), QString());
}

void TestVmURL::dictionaryAndClone() {
    VmURL url(u"http://a/b.zip"_s, u"T"_s, u"K"_s);
    url.SetProperty(u"2"_s, u"http://a/"_s);
    url.SetColorProperty(u"6"_s, QColor(1, 2, 3));
    url.SetBooleanProperty(u"7"_s, true);
    const VmDictionary properties = url.GetAsDictionary();
    // The dictionary lists its keys in this fixed order whatever order they were set in.
    QCOMPARE(properties.Keys(), QStringList({u"4"_s, u"5"_s, u"2"_s, u"6"_s, u"3"_s, u"1"_s, u"7"_s}));

    // The dictionary constructor and Clone both reproduce every key's text. The clone is a
    // separate record: changing its title leaves the original "T".
    const VmURL copy(properties);
    const auto clone = url.Clone();
    for (const QString& key : properties.Keys()) {
        QCOMPARE(copy.GetAsDictionary().Value(key).ToText(), properties.Value(key).ToText());
        QCOMPARE(clone->GetAsDictionary().Value(key).ToText(), properties.Value(key).ToText());
    }
    QVERIFY(copy.GetBooleanProperty(u"7"_s));
    clone->SetProperty(u"3"_s, u"changed"_s);
    QCOMPARE(url.GetProperty(u"3"_s), u"T"_s);

    // Missing "5" reads "Never"; "7" is set by any spelling of true; unknown keys and kinds are ignored.
    VmDictionary partial;
    // The dictionary constructor does not strip, so the trailing "\r" stays (checked below).
    partial.SetValue(u"1"_s, VmValue(u"http://x/\r"_s));
    partial.SetValue(u"7"_s, VmValue(u"TRUE"_s));
    partial.SetValue(u"9"_s, VmValue(u"ignored"_s));
    // A number value is read back as its text, "42".
    partial.SetValue(u"3"_s, VmValue(42));
    const VmURL fromPartial(partial);
    QCOMPARE(fromPartial.GetProperty(u"5"_s), u"Never"_s);
    QCOMPARE(fromPartial.GetProperty(u"1"_s), u"http://x/\r"_s);
    QCOMPARE(fromPartial.GetProperty(u"3"_s), u"42"_s);
    QVERIFY(fromPartial.GetBooleanProperty(u"7"_s));
}

// Rows cover each text key from "1" to "6" with capitals, non-ASCII letters, a title longer than
// 65,535 characters, characters outside the basic plane, and "5" empty, "Never" in any case, or a
// date. Each must read back exactly, so none of these texts is normalised.
void TestVmURL::textsReadBackAsSet_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("address with capitals") << u"1"_s << u"HTTP://Host.Example/Ä/ß"_s;
    QTest::newRow("address emptied") << u"1"_s << QString();
    QTest::newRow("related") << u"2"_s << u"http://r/"_s;
    QTest::newRow("title beyond 65,535 characters") << u"3"_s << QString(70000, u'x');
    QTest::newRow("title outside the basic plane") << u"3"_s << u"\U0001F600 smile"_s;
    QTest::newRow("keywords with capitals") << u"4"_s << u"OS X, MacOS"_s;
    QTest::newRow("keywords emptied") << u"4"_s << QString();
    QTest::newRow("last download empty") << u"5"_s << QString();
    QTest::newRow("last download Never") << u"5"_s << u"Never"_s;
    QTest::newRow("last download in another case") << u"5"_s << u"NEVER"_s;
    QTest::newRow("last download date") << u"5"_s << u"2005-06-06"_s;
    QTest::newRow("colour") << u"6"_s << u"1-2-3"_s;
}

// Each text reads back as set, whatever the others hold, in the record, its clone, its dictionary and the
// folded forms; the others stay as they were.
void TestVmURL::textsReadBackAsSet() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    // The starting texts; every key not under test must keep its value.
    QMap<QString, QString> texts{{u"1"_s, u"http://A/"_s}, {u"2"_s, QString()},  {u"3"_s, u"T"_s},
                                 {u"4"_s, u"Tags"_s},      {u"5"_s, u"Never"_s}, {u"6"_s, QString()}};
    VmURL url(texts[u"1"_s], texts[u"3"_s], texts[u"4"_s]);
    // The flag is set beforehand so the test can show that setting a text key leaves it alone.
    url.SetBooleanProperty(u"7"_s, true);
    url.SetProperty(key, value);
    texts[key] = value;
    const auto clone = url.Clone();
    const VmDictionary properties = url.GetAsDictionary();
    // Four views of each key must agree: GetProperty, PropertyView, the clone and the dictionary
    // taken after the change.
    for (auto [k, text] : texts.asKeyValueRange()) {
        QCOMPARE(url.GetProperty(k), text);
        QCOMPARE(url.PropertyView(k), text);
        QCOMPARE(clone->GetProperty(k), text);
        QCOMPARE(properties.Value(k).ToText(), text);
    }
    // The folded forms and AddressHash must follow the current texts of "1" and "4" right after
    // SetProperty, with AddressHash equal to qHash of the folded address.
    QCOMPARE(url.FoldedAddress(), texts[u"1"_s].toCaseFolded());
    QCOMPARE(url.FoldedKeywords(), texts[u"4"_s].toCaseFolded());
    QCOMPARE(url.AddressHash(), qHash(texts[u"1"_s].toCaseFolded()));
    QCOMPARE(clone->FoldedAddress(), url.FoldedAddress());
    QVERIFY(url.GetBooleanProperty(u"7"_s));
    QVERIFY(clone->GetBooleanProperty(u"7"_s));
}

// GetFileName takes the text after the last slash, falls back to "New File" when that is empty,
// and gives the whole address when there is no slash. The query row shows no URL parsing:
// "get?f=a/b" gives "b". The host name is the text between "://" and the next slash, user and port
// included, and is empty without "://".
void TestVmURL::fileAndHostNames_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("hostName");
    QTest::newRow("empty") << QString() << u"New File"_s << QString();
    QTest::newRow("folder") << u"http://h.example/dir/"_s << u"New File"_s << u"h.example"_s;
    QTest::newRow("file") << u"http://h.example/dir/f.tar.gz"_s << u"f.tar.gz"_s << u"h.example"_s;
    QTest::newRow("no slash") << u"mailto:a@h.example"_s << u"mailto:a@h.example"_s << QString();
    QTest::newRow("host only") << u"ftp://host"_s << u"host"_s << u"host"_s;
    QTest::newRow("port and user") << u"ftp://u@host:21/dir/"_s << u"New File"_s << u"u@host:21"_s;
    QTest::newRow("query after the slash") << u"http://h/get?f=a/b"_s << u"b"_s << u"h"_s;
}

void TestVmURL::fileAndHostNames() {
    QFETCH(QString, address);
    QFETCH(QString, fileName);
    QFETCH(QString, hostName);
    const VmURL url(address);
    QCOMPARE(url.GetFileName(), fileName);
    QCOMPARE(url.GetHostName(), hostName);
}

// A record built from a file takes its address from VmTools::FolderItemToURL and its title from
// the file name, with empty keywords and "Never". A default QFileInfo gives an empty address.
void TestVmURL::fileRecord() {
    QTemporaryFile file;
    QVERIFY(file.open());
    const QFileInfo info(file.fileName());
    const VmURL url(info);
    QCOMPARE(url.GetProperty(u"1"_s), VmTools::FolderItemToURL(info));
    QCOMPARE(url.GetProperty(u"3"_s), info.fileName());
    QCOMPARE(url.GetProperty(u"4"_s), QString());
    QCOMPARE(url.GetProperty(u"5"_s), u"Never"_s);
    QCOMPARE(VmURL(QFileInfo()).GetProperty(u"1"_s), QString());
}

namespace {
// Plays the user: on Save writes the given address into the record, as the real editor does.
class FakeURLEditor final : public VmURLEditor {
public:
    // closeAction is the outcome: 1 edits the address during ShowModal and is reported by
    // GetCloseAction. calls records the order of the calls.
    FakeURLEditor(int closeAction, QStringList* calls)
        : myCloseAction(closeAction)
        , myCalls(calls) {}
    void StartEdit(VmURL& url) override {
        // The pointer is only used in ShowModal, while the caller's record is still alive.
        myUrl = &url;
        myCalls->append(u"StartEdit"_s);
    }
    void ShowModal() override {
        myCalls->append(u"ShowModal"_s);
        // Only action 1 writes, so a later run with -1 leaves the earlier edit in place.
        if (myCloseAction == 1)
            myUrl->SetProperty(u"1"_s, u"http://edited/"_s);
    }
    int GetCloseAction() override { return myCloseAction; }
    void Close() override { myCalls->append(u"Close"_s); }

private:
    int myCloseAction;
    QStringList* myCalls;
    VmURL* myUrl = nullptr;
};
} // namespace

// StartEdit returns false when no factory is registered. Otherwise it must call StartEdit,
// ShowModal and Close on the new editor in that order, and return true only when the close action
// is 1.
void TestVmURL::startEdit() {
    VmURL url(u"http://a/"_s);
    QVERIFY(!url.StartEdit()); // no editor registered
    for (int closeAction : {1, -1}) {
        QStringList calls;
        // The factory is replaced on each pass and captures the loop's closeAction and calls. It
        // is cleared at the end so that later code sees no editor.
        VmEditors::SetURLEditorFactory([&] { return std::make_unique<FakeURLEditor>(closeAction, &calls); });
        QCOMPARE(url.StartEdit(), closeAction == 1);
        QCOMPARE(calls, QStringList({u"StartEdit"_s, u"ShowModal"_s, u"Close"_s}));
    }
    // The edit made under action 1 survives the following -1 pass.
    QCOMPARE(url.GetProperty(u"1"_s), u"http://edited/"_s);
    VmEditors::SetURLEditorFactory({});
}

void TestVmURL::unknownKindStopsTheProgram_data() {
    QTest::addColumn<int>("kind");
    // 0 and 11 lie just outside the valid range 1 to 10.
    QTest::newRow("0") << 0;
    QTest::newRow("11") << 11;
}

void TestVmURL::unknownKindStopsTheProgram() {
    QFETCH(int, kind);
    // The recorders catch the error dialog and the end request, so the call returns false and the
    // test goes on. Exactly one of each is expected.
    VmScriptedDialogs dialogs;
    VmTerminatorRecorder terminator;
    QVERIFY(!VmURL(u"http://a/"_s).IsURLKind(kind));
    QCOMPARE(dialogs.CountWithMessage(u"Internal Application Error\n\nIsURLKind: Unknown kind"_s), 1);
    QCOMPARE(terminator.EndNowCodes().size(), 1);
}

VORL_TEST_MAIN(TestVmURL)
#include "TestVmURL.moc"
