/*
 * Tests of XMLDictionary, which turns VmDictionary trees into xmldict or plist text and reads such
 * text back into an existing dictionary. Writer cases compare the exported text exactly, and many
 * reader cases check their result by exporting it again, so the two sides check each other.
 * Further cases feed the readers deep, oversized, dense or entity-laden input. They then check
 * that such a document is refused with the target left as it was, or is read as written within a
 * bounded CPU time. The records reader, LoadTextRecords, is checked against the same limits and
 * against reading the same text as one document.
 */
#include "model/XMLDictionary.h"

#include "support/VmPlatformRecorders.h"
#include "support/VmStallWatch.h"
#include "support/VmTestPrograms.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <pugixml.hpp>

#include <atomic>

using namespace Qt::Literals::StringLiterals;

// The XML dictionary documents: the writer's exact layout, every value kind through a write and a read,
// the reader's rules, and refusal of hostile input.
class TestXMLDictionary : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writerLayout_data();
    void writerLayout();
    void everyKindSurvives_data();
    void everyKindSurvives();
    void sharedContainersWrittenOnce();
    void readerAcceptsRoots_data();
    void readerAcceptsRoots();
    void readerEntryRules_data();
    void readerEntryRules();
    void readerMergesNestedDictionaries();
    void refusedDocumentLeavesTargetUntouched_data();
    void refusedDocumentLeavesTargetUntouched();
    void deepNestingAtTheLimit();
    void entitiesAreNeverExpanded_data();
    void entitiesAreNeverExpanded();
    void saveAndLoadFile();
    void unwritableCharactersReadAsWritten_data();
    void unwritableCharactersReadAsWritten();
    void entriesBoundedBySize();
    void largeRecordListsReadAsWhole_data();
    void largeRecordListsReadAsWhole();
};

namespace {
// Replacements of first occurrences in a text, in order.
using TextChanges = QList<std::pair<QByteArray, QByteArray>>;

// The head the writer puts before an xmldict body: an XML declaration, a DOCTYPE line and the
// opening root tag, each on its own line, which writerLayout relies on when it cuts the second
// line out.
const QString kXmldictHead = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                            "<!DOCTYPE xmldict PUBLIC \"-//Harvenlok//DTD XMLDICT 1.1//EN\" "
                                            "\"http://www.velmorat.example/DTDs/XMLDictionary-1.1.dtd\">\n"
                                            "<xmldict version=\"1.1\">");
// The plist head also opens the single top-level dict, because a plist root holds its entries
// inside one dict element while an xmldict root holds them directly.
const QString kPlistHead = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                          "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
                                          "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                          "<plist version=\"1.0\">\n<dict>");

// Builds a dictionary in the order the pairs are given, so key order in the written text follows
// the initializer list.
VmDictionary Dict(std::initializer_list<std::pair<QString, VmValue>> entries) {
    VmDictionary dictionary;
    for (const auto& [key, value] : entries)
        dictionary.SetValue(key, value);
    return dictionary;
}

// Builds an array whose items keep the order given.
VmArray Array(std::initializer_list<VmValue> items) {
    VmArray array;
    for (const VmValue& item : items)
        array.Append(item);
    return array;
}

// The exact text ExportXMLString gives for an xmldict whose entries lay out as body; an empty body
// yields the head followed directly by the closing tag.
QString Xmldict(const QString& body) {
    return kXmldictHead + body + u"\n</xmldict>\n";
}
// As Xmldict, but for the plist form, so the closing dict tag comes before the closing plist tag.
QString Plist(const QString& body) {
    return kPlistHead + body + u"\n</dict>\n</plist>\n";
}

// The document around a body of entries, without DOCTYPE, for reader cases.
QString Doc(const QString& body) {
    // No line breaks are added, so the reader cases also show that the reader needs no
    // indentation.
    return u"<xmldict version=\"1.1\">" + body + u"</xmldict>";
}
} // namespace

void TestXMLDictionary::writerLayout_data() {
    QTest::addColumn<VmDictionary>("dictionary");
    QTest::addColumn<bool>("plist");
    QTest::addColumn<QString>("expected");

    // One value of each basic kind: text, integer, an array holding true and nothing, and two raw
    // bytes that encode in base64 as AAE=.
    const VmDictionary example = Dict({{u"name"_s, VmValue(u"Ann"_s)},
                                       {u"count"_s, VmValue(3)},
                                       {u"list"_s, VmValue(Array({VmValue(true), VmValue()}))},
                                       {u"blob"_s, VmValue(QByteArray("\x00\x01", 2))}});
    // Entries nest one tab per level, and a data element puts its base64 text on its own line at
    // the same indent as the element.
    QTest::newRow("example xmldict")
        << example << false
        << Xmldict(u"\n\t<key>name</key>\n\t<string>Ann</string>"
                   "\n\t<key>count</key>\n\t<integer>3</integer>"
                   "\n\t<key>list</key>\n\t<array>\n\t\t<true/>\n\t\t<null/>\n\t</array>"
                   "\n\t<key>blob</key>\n\t<data>\n\tAAE=\n\t</data>"_s);
    // The plist form has no null, so the nothing inside the array is written as false; the rest
    // matches the xmldict row.
    QTest::newRow("example plist")
        << example << true
        << Plist(u"\n\t<key>name</key>\n\t<string>Ann</string>"
                 "\n\t<key>count</key>\n\t<integer>3</integer>"
                 "\n\t<key>list</key>\n\t<array>\n\t\t<true/>\n\t\t<false/>\n\t</array>"
                 "\n\t<key>blob</key>\n\t<data>\n\tAAE=\n\t</data>"_s);
    QTest::newRow("empty xmldict") << VmDictionary() << false << Xmldict(QString());
    QTest::newRow("empty plist") << VmDictionary() << true << Plist(QString());
    // Empty containers still get an opening and a closing tag on separate lines rather than a
    // self-closing element.
    QTest::newRow("empty containers")
        << Dict({{u"d"_s, VmValue(VmDictionary())}, {u"a"_s, VmValue(VmArray())}}) << false
        << Xmldict(u"\n\t<key>d</key>\n\t<dict>\n\t</dict>"
                   "\n\t<key>a</key>\n\t<array>\n\t</array>"_s);
    // Reals drop a leading zero (0.5 is .5, -0.25 is -.25, 0.0 is .0) and keep .0 when integral
    // (2.0). A third is written with 15 digits after the point, and -5 stays an integer because it
    // was stored as one.
    QTest::newRow("number forms")
        << Dict({{u"a"_s, VmValue(2.0)},
                 {u"b"_s, VmValue(0.5)},
                 {u"c"_s, VmValue(-0.25)},
                 {u"d"_s, VmValue(0.0)},
                 {u"e"_s, VmValue(1.0 / 3.0)},
                 {u"f"_s, VmValue(-5)},
                 {u"g"_s, VmValue(123456.75)}})
        << false
        << Xmldict(
               u"\n\t<key>a</key>\n\t<real>2.0</real>\n\t<key>b</key>\n\t<real>.5</real>"
               "\n\t<key>c</key>\n\t<real>-.25</real>\n\t<key>d</key>\n\t<real>.0</real>"
               "\n\t<key>e</key>\n\t<real>.333333333333333</real>\n\t<key>f</key>\n\t<integer>-5</integer>"
               "\n\t<key>g</key>\n\t<real>123456.75</real>"_s);
    // 34 bytes encode as 48 base64 characters; the first line holds 45 of them and the rest go on
    // the next line, each line indented to the data element's own depth inside the nested dict.
    QTest::newRow("base64 lines of 45")
        << Dict({{u"k"_s, VmValue(Dict({{u"b"_s, VmValue(QByteArray(34, 'x'))}}))}}) << false
        << Xmldict(u"\n\t<key>k</key>\n\t<dict>\n\t\t<key>b</key>\n\t\t<data>"
                   "\n\t\teHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4e\n\t\tA==\n\t\t</data>\n\t</dict>"_s);
    // A colour is written as # and the hexadecimal of its packed red, green and blue without
    // leading zeros: blue is 0x0000FF, so #FF, and black is #0.
    QTest::newRow("colours")
        << Dict({{u"blue"_s, VmValue(QColor(0, 0, 255))},
                 {u"black"_s, VmValue(QColor(0, 0, 0))},
                 {u"red"_s, VmValue(QColor(255, 0, 0))}})
        << false
        << Xmldict(u"\n\t<key>blue</key>\n\t<color>#FF</color>\n\t<key>black</key>\n\t<color>#0</color>"
                   "\n\t<key>red</key>\n\t<color>#FF0000</color>"_s);
    // Colours, files and other kinds have no plist form and are each written as false.
    QTest::newRow("colour, file and other in plist")
        << Dict({{u"c"_s, VmValue(QColor(1, 2, 3))},
                 {u"f"_s, VmValue(QFileInfo(u"/tmp"_s))},
                 {u"o"_s, VmValue::OtherKind(QVariant(qint64(1) << 40))}})
        << true
        << Plist(u"\n\t<key>c</key>\n\t<false/>\n\t<key>f</key>\n\t<false/>\n\t<key>o</key>\n\t<false/>"_s);
    // In xmldict, a value of another kind and a non-finite real are each written as null.
    QTest::newRow("other and non-finite in xmldict")
        << Dict({{u"o"_s, VmValue::OtherKind(QVariant(1.5f))}, {u"r"_s, VmValue(qInf())}}) << false
        << Xmldict(u"\n\t<key>o</key>\n\t<null/>\n\t<key>r</key>\n\t<null/>"_s);
    // Ampersand and angle brackets are escaped in keys and texts, a carriage return becomes a
    // character reference, and leading, trailing or whole-blank whitespace is kept as it is.
    QTest::newRow("escaping")
        << Dict({{u"a&<b>"_s, VmValue(u"x & y < z\r\n  "_s)}, {u"7"_s, VmValue(u"   "_s)}}) << false
        << Xmldict(u"\n\t<key>a&amp;&lt;b&gt;</key>\n\t<string>x &amp; y &lt; z&#13;\n  </string>"
                   "\n\t<key>7</key>\n\t<string>   </string>"_s);
    // Characters XML cannot carry are each replaced by U+FFFD in keys and texts: a control
    // character, NUL, a lone surrogate and U+FFFF.
    QTest::newRow("characters XML cannot carry")
        << Dict({{u"k\u0001"_s, VmValue(u"a\u0000b\u001Fc"_s + QChar(0xD800) + u"d\uFFFF"_s)}}) << false
        << Xmldict(u"\n\t<key>k\uFFFD</key>\n\t<string>a\uFFFDb\uFFFDc\uFFFDd\uFFFD</string>"_s);
}

void TestXMLDictionary::writerLayout() {
    QFETCH(VmDictionary, dictionary);
    QFETCH(bool, plist);
    QFETCH(QString, expected);
    // The string form is checked first and exactly, DOCTYPE line included.
    QCOMPARE(XMLDictionary::ExportXMLString(dictionary, plist), expected);
    // The document object carries the same layout, without the DOCTYPE line (its serialiser writes a
    // carriage return as it is).
    if (expected.contains(u"&#13;"_s))
        return;
    // ExportXML yields the pugixml document itself; its text is compared to the string form with
    // the DOCTYPE line taken out.
    const auto document = XMLDictionary::ExportXML(dictionary, plist);
    QVERIFY(document);
    // A pugixml writer that only collects the bytes it is given, so the saved document can be
    // compared in memory.
    struct Out : pugi::xml_writer {
        QByteArray bytes;
        void write(const void* data, size_t size) override {
            bytes.append(static_cast<const char*>(data), qsizetype(size));
        }
    } out;
    // Raw format adds no indentation or line breaks of its own, so any tabs in the output come
    // from the document's own nodes.
    document->save(out, "", pugi::format_raw);
    QString withoutDoctype = expected;
    // Removes the second line, from just after the first line feed through the next one inclusive,
    // which in every expected text is the DOCTYPE line.
    const qsizetype line2 = withoutDoctype.indexOf(u'\n') + 1;
    withoutDoctype.remove(line2, withoutDoctype.indexOf(u'\n', line2) + 1 - line2);
    // Line feeds are dropped from both sides so that only line breaks may differ, while element
    // order, texts and tabs must still match.
    QCOMPARE(QString::fromUtf8(out.bytes).remove(u'\n'), withoutDoctype.remove(u'\n'));
}

void TestXMLDictionary::everyKindSurvives_data() {
    QTest::addColumn<VmValue>("value");
    QTest::addColumn<bool>("plist");
    QTest::addColumn<VmValue>("readBack");

    // Most rows expect the value to read back unchanged; the optional flag picks the plist form
    // for that row.
    const auto same = [](const char* name, const VmValue& value, bool plist = false) {
        QTest::newRow(name) << value << plist << value;
    };
    same("nothing", VmValue());
    same("integer min", VmValue(std::numeric_limits<qint32>::min()));
    // The 32-bit integer extremes must survive; the refusal rows show anything beyond them refuses
    // the whole document.
    same("integer max", VmValue(std::numeric_limits<qint32>::max()), true);
    same("real", VmValue(-1234.5678));
    same("real fifteen places", VmValue(0.125), true);
    // A date with milliseconds in UTC must read back equal, so the writer has to keep the
    // milliseconds.
    same("date", VmValue(QDateTime(QDate(2004, 5, 6), QTime(7, 8, 9, 10), Qt::UTC)), true);
    same("text", VmValue(u"Grüße & <tags> \u4E2D\U0001F600 \r\nend"_s), true);
    same("blank text", VmValue(u"   "_s));
    same("empty text", VmValue(QString()));
    same("true", VmValue(true), true);
    same("false", VmValue(false));
    same("colour", VmValue(QColor(12, 34, 56)));
    same("bytes", VmValue(QByteArray("\x00\xff\x10 binary \r\n", 14)), true);
    same("empty bytes", VmValue(QByteArray()));
    same("file", VmValue(QFileInfo(QDir::tempPath())));
    same("nested",
         VmValue(Dict(
             {{u"x"_s, VmValue(1)},
              {u"list"_s, VmValue(Array({VmValue(Dict({{u"y"_s, VmValue(true)}})), VmValue(u"z"_s)}))}})),
         true);
    // Plist has no null, so nothing is written as false and reads back as false.
    QTest::newRow("nothing in plist") << VmValue() << true << VmValue(false);
    // A file entry naming a path that does not exist reads back as nothing.
    QTest::newRow("missing file") << VmValue(QFileInfo(u"/no/such/file/here"_s)) << false << VmValue();
}

void TestXMLDictionary::everyKindSurvives() {
    QFETCH(VmValue, value);
    QFETCH(bool, plist);
    QFETCH(VmValue, readBack);
    // Entries before and after the tested value show that it neither swallows nor shifts its
    // neighbours.
    VmDictionary written;
    written.SetValue(u"before"_s, VmValue(1));
    written.SetValue(u"value"_s, value);
    written.SetValue(u"after"_s, VmValue(2));
    VmDictionary read;
    QVERIFY(XMLDictionary::LoadXML(read, XMLDictionary::ExportXMLString(written, plist)));
    // The reader keeps the written key order.
    QCOMPARE(read.Keys(), QStringList({u"before"_s, u"value"_s, u"after"_s}));
    // The lookup under VALUE finds the entry stored as value, so keys match regardless of case. On
    // failure, the message shows what was read, in xmldict form.
    QVERIFY2(read.Value(u"VALUE"_s).Equals(readBack),
             qPrintable(XMLDictionary::ExportXMLString(read, false)));
}

void TestXMLDictionary::sharedContainersWrittenOnce() {
    VmDictionary top;
    // One dictionary object stored under two keys, plus the top dictionary stored inside itself.
    const VmDictionary shared = Dict({{u"x"_s, VmValue(1)}});
    top.SetValue(u"first"_s, VmValue(shared));
    top.SetValue(u"second"_s, VmValue(shared));
    top.SetValue(u"self"_s, VmValue(top));
    // Only the first occurrence of the shared dictionary is written out; the second occurrence and
    // the self-reference each become an empty dict, so a cycle cannot make the writer recurse
    // without end.
    QCOMPARE(XMLDictionary::ExportXMLString(top, false),
             Xmldict(u"\n\t<key>first</key>\n\t<dict>\n\t\t<key>x</key>\n\t\t<integer>1</integer>\n\t</dict>"
                     "\n\t<key>second</key>\n\t<dict>\n\t</dict>\n\t<key>self</key>\n\t<dict>\n\t</dict>"_s));
    top.Remove(u"self"_s); // let the cycle go
}

void TestXMLDictionary::readerAcceptsRoots_data() {
    QTest::addColumn<QString>("document");
    QTest::addColumn<bool>("accepted");
    const QString entry = u"<key>k</key><string>v</string>"_s;
    // A plist root is accepted at version 1.0 but refused at 1.1.
    QTest::newRow("plist 1.0") << u"<plist version=\"1.0\"><dict>"_s + entry + u"</dict></plist>" << true;
    QTest::newRow("plist 1.1") << u"<plist version=\"1.1\"><dict>"_s + entry + u"</dict></plist>" << false;
    // Element names are matched regardless of case for both the root and its dict.
    QTest::newRow("PLIST and Dict") << u"<PLIST version=\"1.0\"><Dict>"_s + entry + u"</Dict></PLIST>"
                                    << true;
    // A plist whose first element child is not a dict is refused, even if a dict follows.
    QTest::newRow("plist array first") << u"<plist version=\"1.0\"><array/><dict/></plist>"_s << false;
    QTest::newRow("plist empty") << u"<plist version=\"1.0\"> </plist>"_s << false;
    // Without a version, a plist is read. Only its first dict gives entries: the comment before it
    // is skipped and the later empty dict adds nothing.
    QTest::newRow("plist no version")
        << u"<plist><!-- c --><dict>"_s + entry + u"</dict><dict/></plist>" << true;
    QTest::newRow("xmldict 1.1") << u"<xmldict version=\"1.1\">"_s + entry + u"</xmldict>" << true;
    // Version 1.10 is read like 1.1, while version 2 is refused, and a version of text is read.
    QTest::newRow("xmldict 1.10") << u"<xmldict version=\"1.10\">"_s + entry + u"</xmldict>" << true;
    QTest::newRow("xmldict 2") << u"<xmldict version=\"2\">"_s + entry + u"</xmldict>" << false;
    QTest::newRow("xmldict no version") << u"<xmldict>"_s + entry + u"</xmldict>" << true;
    QTest::newRow("xmldict version text") << u"<xmldict version=\"abc\">"_s + entry + u"</xmldict>" << true;
    // A root with any other name is read as an xmldict would be.
    QTest::newRow("other root") << u"<anything version=\"0.5\">"_s + entry + u"</anything>" << true;
    // An external DTD reference in the DOCTYPE does not stop the reading.
    QTest::newRow("with DOCTYPE")
        << u"<?xml version=\"1.0\"?>\n<!DOCTYPE xmldict SYSTEM \"http://127.0.0.1:1/x.dtd\">"
           "<xmldict>"_s +
               entry + u"</xmldict>"
        << true;
    // Text that is not well-formed XML is refused, as are empty text and a document with no
    // element.
    QTest::newRow("not well-formed") << u"<xmldict><key>k</key><string>v</xmldict>"_s << false;
    QTest::newRow("empty text") << QString() << false;
    QTest::newRow("no element") << u"<?xml version=\"1.0\"?>"_s << false;
}

void TestXMLDictionary::readerAcceptsRoots() {
    QFETCH(QString, document);
    QFETCH(bool, accepted);
    VmDictionary target;
    QCOMPARE(XMLDictionary::LoadXML(target, document), accepted);
    // A refused document adds nothing, and each accepted one here holds exactly the single entry
    // k.
    QCOMPARE(target.Count(), accepted ? 1 : 0);
    if (accepted)
        QCOMPARE(target.Value(u"k"_s).ToText(), u"v"_s);
}

void TestXMLDictionary::readerEntryRules_data() {
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("expected"); // the read dictionary, written back without DOCTYPE head

    // A second key before any value drops the first key, and the value that follows does not go to
    // either key.
    QTest::newRow("key key string stores nothing")
        << Doc(u"<key>a</key><key>b</key><string>x</string>"_s) << QString();
    // A value with no pending key is skipped, and the key after it still pairs with its own value.
    QTest::newRow("value without key dropped")
        << Doc(u"<string>x</string><key>a</key><true/>"_s) << u"\n\t<key>a</key>\n\t<true/>"_s;
    // Inside an array, keys are ignored and every value element becomes an item.
    QTest::newRow("key inside array ignored")
        << Doc(u"<key>a</key><array><key>z</key><integer>1</integer><integer>2</integer></array>"_s)
        << u"\n\t<key>a</key>\n\t<array>\n\t\t<integer>1</integer>\n\t\t<integer>2</integer>\n\t</array>"_s;
    // An unknown element uses up the pending key, so the next string has no key and is dropped;
    // the following pair is still read.
    QTest::newRow("unknown element consumes key")
        << Doc(u"<key>a</key><bogus/><string>x</string><key>b</key><string>y</string>"_s)
        << u"\n\t<key>b</key>\n\t<string>y</string>"_s;
    // Child markup inside a string, including CDATA, comments and processing instructions, is kept
    // as literal text, so writing it back escapes the angle brackets.
    QTest::newRow("string with child markup")
        << Doc(u"<key>a</key><string>x<b>bold</b><![CDATA[c]]><!--n--><?p i?>y</string>"_s)
        << u"\n\t<key>a</key>\n\t<string>x&lt;b&gt;bold&lt;/b&gt;&lt;![CDATA[c]]&gt;&lt;!--n--&gt;&lt;?p i?&gt;y</string>"_s;
    // Whitespace between elements, comments and processing instructions are skipped, and an
    // integer's surrounding spaces are trimmed.
    QTest::newRow("indentation and comments ignored")
        << u"<xmldict>\n  <!-- note -->\n  <?pi x?>\n    <key>a</key>\n\n<integer> 42 </integer>\n</xmldict>"_s
        << u"\n\t<key>a</key>\n\t<integer>42</integer>"_s;
    QTest::newRow("integer keys read as text")
        << Doc(u"<key>0</key><string>zero</string><key>1</key><string>one</string>"_s)
        << u"\n\t<key>0</key>\n\t<string>zero</string>\n\t<key>1</key>\n\t<string>one</string>"_s;
    // Whitespace inside base64 data is ignored, and an empty data element reads as empty bytes.
    QTest::newRow("data in indented lines")
        << Doc(u"<key>d</key><data>\n\t\teHh4\n\t\teA==\n\t</data><key>e</key><data/>"_s)
        << u"\n\t<key>d</key>\n\t<data>\n\teHh4eA==\n\t</data>\n\t<key>e</key>\n\t<data>\n\t</data>"_s;
    // Colour text that cannot be parsed reads as black, which is written back as #0.
    QTest::newRow("colour forms")
        << Doc(u"<key>r</key><color>#FF0000</color><key>k</key><color>#0</color><key>x</key><color>zz</color>"_s)
        << u"\n\t<key>r</key>\n\t<color>#FF0000</color>\n\t<key>k</key>\n\t<color>#0</color>"
           "\n\t<key>x</key>\n\t<color>#0</color>"_s;
    // Numbers come from the leading part of the text that parses: 3.5abc is 3.5, x is 0, an
    // integer of 7.9 is 7, and a real of 1e3 is 1000.
    QTest::newRow("numbers from leading text")
        << Doc(u"<key>a</key><real>3.5abc</real><key>b</key><real>x</real><key>c</key><integer>7.9</integer>"
               "<key>d</key><integer>-2147483648</integer><key>e</key><real>1e3</real>"_s)
        << u"\n\t<key>a</key>\n\t<real>3.5</real>\n\t<key>b</key>\n\t<real>.0</real>\n\t<key>c</key>"
           "\n\t<integer>7</integer>\n\t<key>d</key>\n\t<integer>-2147483648</integer>"
           "\n\t<key>e</key>\n\t<real>1000.0</real>"_s;
    // A later key that differs only in case replaces the earlier value in place, so the key keeps
    // its first spelling and position.
    QTest::newRow("same key twice replaces in place")
        << Doc(u"<key>a</key><integer>1</integer><key>b</key><true/><key>A</key><integer>2</integer>"_s)
        << u"\n\t<key>a</key>\n\t<integer>2</integer>\n\t<key>b</key>\n\t<true/>"_s;
}

void TestXMLDictionary::readerEntryRules() {
    QFETCH(QString, document);
    QFETCH(QString, expected);
    VmDictionary target;
    // Every row here is a document the reader accepts; the rules show up only in what it stores.
    QVERIFY(XMLDictionary::LoadXML(target, document));
    QCOMPARE(XMLDictionary::ExportXMLString(target, false), Xmldict(expected));
}

void TestXMLDictionary::readerMergesNestedDictionaries() {
    VmDictionary sub = Dict({{u"x"_s, VmValue(1)}});
    VmDictionary target =
        Dict({{u"a"_s, VmValue(1)}, {u"sub"_s, VmValue(sub)}, {u"list"_s, VmValue(Array({VmValue(9)}))}});
    // The target is already filled. The document's SUB key matches the existing sub key regardless
    // of case, and the key's dict is merged into that existing dictionary.
    QVERIFY(XMLDictionary::LoadXML(
        target,
        Doc(u"<key>SUB</key><dict><key>y</key><integer>2</integer></dict><key>list</key><array><true/></array>"_s)));
    QCOMPARE(target.Keys(), QStringList({u"a"_s, u"sub"_s, u"list"_s}));
    QCOMPARE(target.Value(u"a"_s).ToInteger(), 1);
    // The merge goes into the same dictionary object, so sub itself gains y while keeping x.
    QVERIFY(target.Value(u"sub"_s).ToDictionary().IsSameObject(sub));
    QCOMPARE(sub.Keys(), QStringList({u"x"_s, u"y"_s}));
    QCOMPARE(sub.Value(u"y"_s).ToInteger(), 2);
    // Unlike dictionaries, an array in the document replaces the stored array: 9 is gone and only
    // true remains.
    QCOMPARE(target.Value(u"list"_s).ToArray().Count(), 1); // arrays are replaced whole
    QCOMPARE(target.Value(u"list"_s).ToArray().At(0).ToBoolean(), true);
}

void TestXMLDictionary::refusedDocumentLeavesTargetUntouched_data() {
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("fixture");

    // Each level opens a dict under key k; because the target's k holds a dictionary, a partial
    // read would merge into sub, which the final comparison would catch.
    QString deep;
    for (int i = 0; i < 100000; ++i)
        deep += u"<key>k</key><dict>";
    QTest::newRow("100000 levels deep") << Doc(deep).toUtf8() << QString();
    // 200,000 opening tags that are never closed, so the document is both too deep and not
    // well-formed.
    QString unbalanced;
    for (int i = 0; i < 200000; ++i)
        unbalanced += u"<a>";
    QTest::newRow("unbalanced 200000 levels") << Doc(unbalanced).toUtf8() << QString();
    // An integer one past either 32-bit bound refuses the whole document rather than being
    // clamped, unlike the leading-text rule for 7.9.
    QTest::newRow("integer above 32 bits")
        << Doc(u"<key>a</key><integer>2147483648</integer>"_s).toUtf8() << QString();
    QTest::newRow("integer below 32 bits")
        << Doc(u"<key>a</key><integer>-2147483649</integer>"_s).toUtf8() << QString();
    QTest::newRow("huge integer")
        << Doc(u"<key>a</key><integer>"_s + QString(400, u'9') + u"</integer>").toUtf8() << QString();
    // At integer depth, 1e10 is out of range and refuses the document even when it sits inside an
    // array inside a dict.
    QTest::newRow("nested integer out of range")
        << Doc(u"<key>a</key><array><dict><key>b</key><integer>1e10</integer></dict></array>"_s).toUtf8()
        << QString();
    // The only row with neither a document nor a fixture; the test builds its oversized text and
    // lowers the byte limit for it.
    QTest::newRow("larger than the limit") << QByteArray() << QString(); // filled in the test, limit lowered
    // Every fixture named refused-*.xml or refused-*.plist in the fixtures folder adds a row, read
    // through the file reader.
    const QDir fixtures(QStringLiteral(VORL_MODEL_FIXTURES));
    const QStringList hostile =
        fixtures.entryList({u"refused-*.xml"_s, u"refused-*.plist"_s}, QDir::Files, QDir::Name);
    for (const QString& name : hostile)
        QTest::newRow(qPrintable(name)) << QByteArray() << fixtures.filePath(name);
}

void TestXMLDictionary::refusedDocumentLeavesTargetUntouched() {
    QFETCH(QByteArray, document);
    QFETCH(QString, fixture);
    // The target mixes a plain text, a nested dictionary under k and an integer under a, the keys
    // the generated rows write to.
    VmDictionary sub = Dict({{u"x"_s, VmValue(1)}});
    VmDictionary target = Dict({{u"keep"_s, VmValue(u"me"_s)}, {u"k"_s, VmValue(sub)}, {u"a"_s, VmValue(5)}});
    // The full export of the target before the read is the baseline that a refused read must leave
    // exactly as it was.
    const QString before = XMLDictionary::ExportXMLString(target, false);
    if (!fixture.isEmpty()) {
        QVERIFY(!XMLDictionary::LoadXML(target, QFileInfo(fixture)));
    } else if (document.isEmpty()) {
        // With a 64 KiB byte limit, a string of 64 KiB of x plus the document's own markup is over
        // the limit.
        const XMLDictionary::Limits limits{.maxBytes = 64 * 1024};
        QByteArray big = Doc(u"<key>a</key><string></string>"_s).toUtf8();
        // The filler goes inside the string's text, just before its closing tag, so the document
        // stays well-formed and only its size is at fault.
        big.insert(big.indexOf("</string>"), QByteArray(64 * 1024, 'x'));
        QVERIFY(!XMLDictionary::LoadXMLData(target, big, limits));
        QVERIFY(!XMLDictionary::LoadXML(target, QString::fromUtf8(big), limits));
    } else {
        QVERIFY(!XMLDictionary::LoadXMLData(target, document));
    }
    // Neither a refusal on size, depth or integer range nor a refused fixture may leave part of
    // the document in the target.
    QCOMPARE(XMLDictionary::ExportXMLString(target, false), before);
}

void TestXMLDictionary::deepNestingAtTheLimit() {
    // Entries nested exactly kMaxDepth deep are written and read; one level more is refused by both.
    const auto nest = [](int levels) {
        // Builds a chain of levels dictionaries: levels - 1 entries named k, each holding the next
        // dictionary, and the innermost holding leaf = 1.
        VmDictionary top;
        // The loop relies on a VmDictionary copy naming the same object, as the merge test shows
        // with IsSameObject, so filling current fills the chain under top.
        VmDictionary current = top;
        for (int depth = 1; depth < levels; ++depth) {
            VmDictionary inner;
            current.SetValue(u"k"_s, VmValue(inner));
            current = inner;
        }
        current.SetValue(u"leaf"_s, VmValue(1));
        return top;
    };
    for (bool plist : {false, true}) {
        // kMaxDepth nested dictionaries must be written in both forms and read back.
        const QString atLimit = XMLDictionary::ExportXMLString(nest(XMLDictionary::kMaxDepth), plist);
        QVERIFY(!atLimit.isEmpty());
        VmDictionary read;
        QVERIFY(XMLDictionary::LoadXML(read, atLimit));
        VmSystemLogCapture log;
        // One level more makes the writer give no data and log this fixed text.
        QVERIFY(!XMLDictionary::ExportXMLData(nest(XMLDictionary::kMaxDepth + 1), plist));
        QVERIFY(log.Texts().contains(u"Vorl crashed : Explanation Location XD/EXX"_s));
        // Turns leaf's integer into an array holding it, one level deeper than the limit, and
        // hands the original integer to a new key x so the document stays well-formed.
        QString tooDeep = atLimit;
        tooDeep.replace(u"<key>leaf</key>"_s,
                        u"<key>leaf</key><array><integer>1</integer></array><key>x</key>"_s);
        VmDictionary refused;
        QVERIFY(!XMLDictionary::LoadXML(refused, tooDeep));
    }
}

// Entities declared in a document stay unexpanded, in every reader of documents that come from elsewhere (the
// members of a collection document from the network, a peer's texts, the preference file): the texts read as
// written, no text grows past the document, and no file is read through an external entity. So a document
// that refers to an entity a hundred thousand times reads at once, as it is.
enum class DictionaryReader { Data, File, Text, Records };
Q_DECLARE_METATYPE(DictionaryReader)

void TestXMLDictionary::entitiesAreNeverExpanded_data() {
    QTest::addColumn<DictionaryReader>("reader");
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    // The nested and external entity cases come from a fixture read whole; the test asserts only
    // what its two keys read as.
    QFile laughs(QStringLiteral(VORL_MODEL_FIXTURES "/entities.xml"));
    QVERIFY(laughs.open(QIODevice::ReadOnly));
    const QByteArray nested = laughs.readAll();
    // The flat case declares one internal entity e of 4000 characters and refers to it 100,000
    // times, 400 million characters if expanded.
    QByteArray flat = "<?xml version=\"1.0\"?>\n<!DOCTYPE xmldict [<!ENTITY e \"" + QByteArray(4000, 'e') +
                      "\">]>\n<xmldict version=\"1.1\">\n\t<key>flat</key>\n\t<string>";
    for (int i = 0; i < 100'000; ++i)
        flat += "&e;";
    flat += "</string>\n</xmldict>\n";
    const QList<std::pair<const char*, DictionaryReader>> readers{
        {"text of a member", DictionaryReader::Data},
        {"file", DictionaryReader::File},
        {"string", DictionaryReader::Text},
        {"links' member", DictionaryReader::Records}};
    for (const auto& [name, reader] : readers) {
        // The laughs key must read as the literal reference text, not its expansion.
        QTest::addRow("%s, nested entities", name) << reader << nested << u"laughs"_s << u"&lol2;"_s;
        // The external key must read as its literal reference, so no outside file is read.
        QTest::addRow("%s, external entity", name) << reader << nested << u"external"_s << u"&secret;"_s;
        // The expected text is the 100,000 references themselves, 300,000 characters.
        QTest::addRow("%s, 100,000 references", name)
            << reader << flat << u"flat"_s << QString(u"&e;"_s).repeated(100'000);
    }
}

void TestXMLDictionary::entitiesAreNeverExpanded() {
    QFETCH(DictionaryReader, reader);
    QFETCH(QByteArray, document);
    QFETCH(QString, key);
    QFETCH(QString, text);
    // The same bytes are also written to a temporary file so the file reader can be tested on
    // them.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"entities.xml"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(document) == document.size());
    file.close();
    // The work the reading costs, wherever it runs and however busy the machine is: expanded, the references
    // would make 400 million characters.
    const VmStallWatch work;
    VmDictionary read;
    // Each row goes through just one reader; all of them have to give the same literal text.
    switch (reader) {
    case DictionaryReader::Data:
        QVERIFY(XMLDictionary::LoadXMLData(read, document));
        break;
    case DictionaryReader::File:
        QVERIFY(XMLDictionary::LoadXML(read, QFileInfo(path)));
        break;
    case DictionaryReader::Text:
        QVERIFY(XMLDictionary::LoadXML(read, QString::fromUtf8(document)));
        break;
    // This document holds no record list, so the records reader must report reading it as a
    // dictionary.
    case DictionaryReader::Records:
        QCOMPARE(
            XMLDictionary::LoadTextRecords(
                document, [](qsizetype) { return true; }, [](qsizetype, XMLDictionary::TextRecord&) {}, read),
            XMLDictionary::RecordsRead::AsDictionary);
        break;
    }
    // CPU time spent by the process, not wall time, bounds the read to under a second; the message
    // shows the milliseconds used.
    QVERIFY2(work.ProcessCpuMs() < 1000, qPrintable(QString::number(work.ProcessCpuMs())));
    QCOMPARE(read.Value(key).ToText(), text);
}

void TestXMLDictionary::saveAndLoadFile() {
    QTemporaryDir dir;
    const QFileInfo file(dir.filePath(u"doc.plist"_s));
    const VmDictionary written = Dict({{u"Tovrin_Name"_s, VmValue(u"x"_s)}, {u"n"_s, VmValue(4)}});
    // The last argument asks for the plist form, and loading the file back must give an equal
    // dictionary.
    QVERIFY(XMLDictionary::SaveXML(written, file, true));
    VmDictionary read;
    QVERIFY(XMLDictionary::LoadXML(read, file));
    QVERIFY(VmValue(read).Equals(VmValue(written)));
    // A folder that cannot be written keeps the old file as it was.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    const QByteArray before = [&] {
        QFile in(file.filePath());
        in.open(QIODevice::ReadOnly);
        return in.readAll();
    }();
    // The check runs only if the folder really became unwritable, since some accounts can write
    // regardless of the permission bits.
    if (!QFileInfo(dir.path()).isWritable()) {
        QVERIFY(!XMLDictionary::SaveXML(Dict({{u"other"_s, VmValue(1)}}), file, true));
        QFile in(file.filePath());
        QVERIFY(in.open(QIODevice::ReadOnly));
        QCOMPARE(in.readAll(), before);
    }
    // Restores write permission so the temporary folder can be removed.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    VmDictionary none;
    // A missing file is refused.
    QVERIFY(!XMLDictionary::LoadXML(none, QFileInfo(dir.filePath(u"missing.plist"_s))));
}

void TestXMLDictionary::unwritableCharactersReadAsWritten_data() {
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("expected"); // the read dictionary, written back without DOCTYPE head

    // U+FFFD, the character the writer puts in place of each character XML cannot carry.
    const QString replacement(QChar(0xFFFD));
    QTest::newRow("control bytes in key and text")
        << Doc(u"<key>k\u0002</key><string>x\u0001y</string>"_s).toUtf8()
        << u"\n\t<key>k"_s + replacement + u"</key>\n\t<string>x"_s + replacement + u"y</string>"_s;
    // p&#1; and p&#2; both read as p followed by U+FFFD, so they are one key and the second value
    // replaces the first. The key made of &#3; alone reads as U+FFFD.
    QTest::newRow("keys differing only there are one key")
        << Doc(u"<key>p&#1;</key><string>1</string><key>p&#2;</key><string>2</string><key>&#3;</key><true/>"_s)
               .toUtf8()
        << u"\n\t<key>p"_s + replacement + u"</key>\n\t<string>2</string>\n\t<key>"_s + replacement +
               u"</key>\n\t<true/>"_s;
    // The non-characters U+FFFF and U+FFFE each read as U+FFFD, while the child element is kept as
    // literal text.
    QTest::newRow("non-characters") << Doc(u"<key>a</key><string>&#xFFFF;&#xFFFE;<b/></string>"_s).toUtf8()
                                    << u"\n\t<key>a</key>\n\t<string>"_s + replacement + replacement +
                                           u"&lt;b/&gt;</string>"_s;
    // Tab and line feed are written as themselves, but a carriage return keeps its character
    // reference so the reader gets it back.
    QTest::newRow("tab, line feed and carriage return kept")
        << Doc(u"<key>a</key><string>1&#9;2&#10;3&#13;4</string>"_s).toUtf8()
        << u"\n\t<key>a</key>\n\t<string>1\t2\n3&#13;4</string>"_s;
}

void TestXMLDictionary::unwritableCharactersReadAsWritten() {
    // What is read is what the next save writes: reading that again changes nothing.
    QFETCH(QByteArray, document);
    QFETCH(QString, expected);
    VmDictionary read;
    // The reader must already store the replacement, so what is read equals what the next save
    // writes.
    QVERIFY(XMLDictionary::LoadXMLData(read, document));
    const QString written = XMLDictionary::ExportXMLString(read, false);
    QCOMPARE(written, Xmldict(expected));
    VmDictionary reread;
    QVERIFY(XMLDictionary::LoadXML(reread, written));
    QCOMPARE(reread.Keys(), read.Keys());
    QCOMPARE(XMLDictionary::ExportXMLString(reread, false), written);

    // The same holds for the records of a link list.
    const QByteArray records = "<xmldict version=\"1.1\"><key>0</key><dict>" +
                               document.mid(document.indexOf('>') + 1).replace("</xmldict>", "</dict>") +
                               "</xmldict>";
    // The records document is the row's body moved into a dict under key 0, after the root start
    // tag is skipped and the root end tag becomes a dict end tag.
    VmDictionary other;
    QStringList keys;
    XMLDictionary::LoadTextRecords(
        records, [](qsizetype) { return true; },
        [&](qsizetype, XMLDictionary::TextRecord& pairs) {
            for (const auto& pair : std::as_const(pairs))
                keys.append(pair.first + u'=' + pair.second);
        },
        other);
    // Whatever the records reader returns, no key or value it hands over may hold the raw
    // characters the writer would replace.
    for (const QString& key : std::as_const(keys))
        QVERIFY2(!key.contains(QChar(1)) && !key.contains(QChar(2)) && !key.contains(QChar(0xFFFF)),
                 qPrintable(key));
}

void TestXMLDictionary::entriesBoundedBySize() {
    // Entries packed denser than the writer ever lays them out are refused beyond the free ones, by the
    // general reader, the records reader and the writer alike; the writer's own layout always passes.
    const XMLDictionary::Limits limits{.freeEntries = 1000};
    // Builds a flat document of count keys, each followed by the same body, with no whitespace at
    // all.
    const auto records = [](int count, const char* body) -> QByteArray {
        QByteArray text = "<xmldict version=\"1.1\">";
        for (int i = 0; i < count; ++i)
            text += "<key>" + QByteArray::number(i) + "</key>" + body;
        return text + "</xmldict>";
    };
    VmDictionary target;
    // 900 entries stay within the free ones and are read.
    QVERIFY(XMLDictionary::LoadXMLData(target, records(900, "<true/>"), limits));
    // 10,000 bare flags are denser than the writer's layout and beyond the free entries, so the
    // document is refused, as are 3000 arrays of three flags.
    QVERIFY(!XMLDictionary::LoadXMLData(target, records(10000, "<true/>"), limits));
    QVERIFY(
        !XMLDictionary::LoadXMLData(target, records(3000, "<array><true/><true/><true/></array>"), limits));

    VmDictionary other;
    std::atomic<int> handed = 0; // records may be handed over from two threads
    // Runs the records reader with the lowered limits, counting the records it hands over in
    // handed.
    const auto load = [&](const QByteArray& text) {
        handed = 0;
        return XMLDictionary::LoadTextRecords(
            text, [](qsizetype) { return true; }, [&](qsizetype, XMLDictionary::TextRecord&) { ++handed; },
            other, {}, nullptr, limits);
    };
    // Dense record lists are refused by the records reader as well, whether the records are empty
    // dicts or hold two pairs each.
    QCOMPARE(load(records(10000, "<dict/>")), XMLDictionary::RecordsRead::Refused);
    QCOMPARE(load(records(3000, "<dict><key>1</key><string/><key>2</key><string/></dict>")),
             XMLDictionary::RecordsRead::Refused);

    // The same counts as the writer lays them out are taken, and what it would refuse it does not write.
    const auto writerRecords = [&limits](qsizetype count, qsizetype pairs) {
        // Writes count records of pairs key/value pairs in the writer's own layout, under the same
        // lowered limits.
        return XMLDictionary::ExportTextRecords(
            count, false,
            [&](qsizetype, XMLDictionary::TextRecord& out) {
                for (qsizetype i = 0; i < pairs; ++i)
                    out.append({QString::number(i), QString()});
            },
            limits);
    };
    // From many small records down to fewer records of twenty pairs, the writer's indented layout
    // must pass its own reader.
    for (const auto& [count, pairs] : {std::pair{10000, 0}, std::pair{3000, 2}, std::pair{300, 20}}) {
        const std::optional<QByteArray> written = writerRecords(count, pairs);
        QVERIFY(written);
        QCOMPARE(load(*written), XMLDictionary::RecordsRead::AsRecords);
        // Every written record is handed over exactly once.
        QCOMPARE(handed.load(), count);
    }
    VmArray flags;
    for (int i = 0; i < 5000; ++i)
        flags.Append(VmValue(true));
    // 5000 flags in one array exceed what the same limits allow, so the writer gives no data
    // rather than text its reader would refuse.
    QVERIFY(!XMLDictionary::ExportXMLData(Dict({{u"flags"_s, VmValue(flags)}}), false, limits));

    // The program's own reader takes 100,000 entries free and one more for every 28 bytes of text: a list of
    // flags packed 7 bytes an item, one entry each beside the list's own, reaches that at some 133,000 items.
    const QByteArray head = "<xmldict version=\"1.1\"><key>a</key><array>";
    const QByteArray tail = "</array></xmldict>";
    const auto flagList = [&](qint64 count) -> QByteArray {
        return head + QByteArray("<true/>").repeated(count) + tail;
    };
    // Searches up from 130,000 items for the largest flag list the default reader takes. The model
    // counts the items plus the list's own entry, against 100,000 plus the text's length divided
    // by 28.
    qint64 most = 130'000;
    // With head 42 bytes and tail 18, 133,334 items make 933,398 bytes, allowing 100,000 + 33,335
    // = 133,335 entries, exactly their count. One more item allows the same 133,335 but needs
    // 133,336, so the loop stops at 133,334.
    while (most + 2 <= 100'000 + (head.size() + 7 * (most + 1) + tail.size()) / 28)
        ++most;
    // The largest list must be read and one more flag must be refused.
    QVERIFY(XMLDictionary::LoadXMLData(target, flagList(most)));
    QVERIFY(!XMLDictionary::LoadXMLData(target, flagList(most + 1)));
}

void TestXMLDictionary::largeRecordListsReadAsWhole_data() {
    // Replacements in a list of 3000 records, whose text is long enough to be read in pieces; a change that
    // spans records spans pieces.
    using Changes = TextChanges;
    QTest::addColumn<Changes>("changes");
    // A row with no changes checks that the records reader and the whole-document read agree on an
    // untouched list.
    QTest::newRow("as written") << Changes{};
    QTest::newRow("escaped texts") << Changes{{"<string>T100</string>", "<string>T&amp;1&#13;00</string>"}};
    // The paired changes open and close a comment, CDATA section or element in one record and end
    // it in another, so the construct spans several records.
    QTest::newRow("comment across records")
        << Changes{{"</dict>\n\t<key>100</key>", "</dict><!--\n\t<key>100</key>"},
                   {"</dict>\n\t<key>2500</key>", "</dict>-->\n\t<key>2500</key>"}};
    QTest::newRow("CDATA across records") << Changes{{"<string>T100</string>", "<string><![CDATA[T100"},
                                                     {"<string>T2500</string>", "]]></string>"}};
    QTest::newRow("element across records")
        << Changes{{"</dict>\n\t<key>100</key>", "</dict><x>\n\t<key>100</key>"},
                   {"</dict>\n\t<key>2500</key>", "</dict></x>\n\t<key>2500</key>"}};
    // A comment never closed, an early root end or a misplaced declaration or DOCTYPE makes the
    // text malformed, and reading in pieces must refuse it as the whole read does.
    QTest::newRow("unclosed comment")
        << Changes{{"</dict>\n\t<key>2500</key>", "</dict><!--\n\t<key>2500</key>"}};
    QTest::newRow("root closed early")
        << Changes{{"</dict>\n\t<key>1500</key>", "</dict></xmldict><xmldict>\n\t<key>1500</key>"}};
    QTest::newRow("declaration between records")
        << Changes{{"</dict>\n\t<key>1500</key>", "</dict><?xml version=\"1.0\"?>\n\t<key>1500</key>"}};
    QTest::newRow("DOCTYPE between records")
        << Changes{{"</dict>\n\t<key>1500</key>", "</dict><!DOCTYPE x>\n\t<key>1500</key>"}};
    // A NUL byte after the last record; the explicit size keeps it inside the literal.
    QTest::newRow("NUL after the last record")
        << Changes{{"</dict>\n</xmldict>", QByteArray("</dict>\0\n</xmldict>", 19)}};
    // These rows break the index keys' sequence or a record's kind, each of which the records
    // reader must treat as the whole read does.
    QTest::newRow("an index repeated") << Changes{{"<key>1500</key>", "<key>1499</key>"}};
    QTest::newRow("an index far ahead") << Changes{{"<key>1200</key>", "<key>2999</key>"}};
    QTest::newRow("a huge last index") << Changes{{"<key>2999</key>", "<key>99999999999</key>"}};
    QTest::newRow("an index with a leading zero") << Changes{{"<key>2000</key>", "<key>02000</key>"}};
    QTest::newRow("a record of another kind")
        << Changes{{"<string>T2500</string>", "<integer>2500</integer>"}};
}

void TestXMLDictionary::largeRecordListsReadAsWhole() {
    // Whatever the change, the list reads as the same text read as one document (without its DOCTYPE line,
    // which takes it off the reading in pieces): the same records, the same dictionary or the same refusal.
    QFETCH(TextChanges, changes);
    // Each record gets two pairs, under keys 1 and 3, with values that carry the record's index so
    // a misplaced record shows.
    std::optional<QByteArray> text =
        XMLDictionary::ExportTextRecords(3000, false, [](qsizetype i, XMLDictionary::TextRecord& pairs) {
            pairs.append({u"1"_s, u"http://h.example/"_s + QString::number(i)});
            pairs.append({u"3"_s, u"T"_s + QString::number(i)});
        });
    QVERIFY(text);
    // Each change replaces only the first occurrence, and a missing source text fails the row,
    // naming it.
    for (const auto& [from, to] : std::as_const(changes)) {
        QVERIFY2(text->contains(from), from.constData());
        text->replace(text->indexOf(from), from.size(), to);
    }
    QByteArray whole = *text;
    // The DOCTYPE is cut from its start up to the root tag so whole differs from text only in that
    // line.
    const qsizetype doctype = whole.indexOf("<!DOCTYPE");
    whole.remove(doctype, whole.indexOf("<xmldict") - doctype);

    // Reads data as records and gives back the reader's result, the records flattened to
    // key=value; texts and the dictionary it filled, as exported xmldict bytes.
    const auto read = [](const QByteArray& data, QStringList& records, QByteArray& other) {
        QString* slot = nullptr;
        VmDictionary dictionary;
        const XMLDictionary::RecordsRead result = XMLDictionary::LoadTextRecords(
            data,
            [&](qsizetype count) {
                // The count callback sizes the list before any record arrives, so each record can
                // be written to its own slot by index.
                records = QStringList(count);
                slot = records.data();
                return true;
            },
            [&](qsizetype i, XMLDictionary::TextRecord& pairs) {
                // Each call writes only the slot of its own index, so no two calls touch the same
                // string.
                for (const auto& [key, value] : std::as_const(pairs))
                    slot[i] += key + u'=' + value + u';';
            },
            dictionary);
        // Records count only when the result is AsRecords, so a refusal or a dictionary read
        // compares by result and dictionary alone.
        if (result != XMLDictionary::RecordsRead::AsRecords)
            records.clear();
        // A dictionary the writer refuses compares as empty bytes.
        other = XMLDictionary::ExportXMLData(dictionary, false).value_or(QByteArray());
        return result;
    };
    QStringList records;
    QStringList wholeRecords;
    QByteArray other;
    QByteArray wholeOther;
    // Reading in pieces must give the same result, the same records and the same dictionary as the
    // whole document.
    QCOMPARE(read(*text, records, other), read(whole, wholeRecords, wholeOther));
    QCOMPARE(records, wholeRecords);
    QCOMPARE(other, wholeOther);
}

VORL_TEST_MAIN(TestXMLDictionary)
#include "TestXMLDictionary.moc"
