#include "model/VmUrlManager.h"
#include "model/XMLDictionary.h"
#include "platform/VmFileCodes.h"

#include "support/VmFullFileSystem.h"
#include "support/VmScriptedDialogs.h"
#include "support/VmTestPrograms.h"
#include "support/VmTestSupport.h"

#include <QTemporaryDir>
#include <QTest>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include <csignal>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zlib.h>

using namespace Qt::Literals::StringLiterals;

Q_DECLARE_METATYPE(VmDocumentBudget)
Q_DECLARE_METATYPE(VmDocumentOutcome)
Q_DECLARE_METATYPE(VmDocumentRefusal)
Q_DECLARE_METATYPE(VmDocumentRefusal::Limit)

// Collection documents and sharing texts: round trips, the container's members, the refusal of damaged and
// hostile input without touching the collection, atomic saving, and the bookmark import.
class TestVmUrlManagerStorage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void documentRoundTrip();
    void emptyCollection();
    void defaultDocument();
    void saveFlagAndReplacement();
    void sharingTextsRoundTrip();
    void oddEntries();
    void largeListsRoundTrip();
    void oneAddressThroughout();
    void recordWithManyProperties();
    void refusedDocuments_data();
    void refusedDocuments();
    void refusedSharingTexts_data();
    void refusedSharingTexts();
    void documentsWithinTheirBudget_data();
    void documentsWithinTheirBudget();
    void failedSaveKeepsOldFile_data();
    void failedSaveKeepsOldFile();
    void bookmarks_data();
    void bookmarks();
    void savingOverSpecialFileRefused();
    void writtenDocumentsReadBack();
    void hostileContainersRefused_data();
    void hostileContainersRefused();

private:
    QTemporaryDir mySpecialFiles;
};

namespace {
const QString kDiskProblem = u"Due to a disk related problem, Vorl failed to complete the operation."_s;

// The whole collection as text, for before-and-after comparisons.
QString Snapshot(const VmUrlManager& store) {
    QString urls;
    QString categories;
    store.SaveToString(urls, categories);
    return urls + categories + (store.IsDirty() ? u"dirty"_s : u"clean"_s);
}

void FillSample(VmUrlManager& store) {
    auto group = std::make_shared<VmCategory>(u"Folder/Group"_s, u"http:, ftp:"_s, u"tag"_s);
    group->SetColorProperty(u"4"_s, QColor(200, 100, 0));
    group->SetProperty(u"extra"_s, u"kept"_s);
    store.AddCategory(group);
    store.AddCategory(std::make_shared<VmCategory>(u"Plain"_s));
    auto first = std::make_shared<VmURL>(u"http://b.example/x.zip"_s, u"Zip & <more>"_s, u"tag, other"_s);
    first->SetBooleanProperty(u"7"_s, true);
    first->SetProperty(u"5"_s, u"2005-06-07"_s);
    auto second = std::make_shared<VmURL>(u"mailto:a@b.example"_s, u"Mail"_s, QString());
    second->SetColorProperty(u"6"_s, QColor(1, 2, 3));
    second->SetProperty(u"2"_s, u"http://found.example/page"_s);
    auto third = std::make_shared<VmURL>();
    third->SetProperty(u"1"_s, u"http://a.example/\r"_s);
    third->SetProperty(u"3"_s, u"   "_s);
    store.AppendUrl(first);
    store.AppendUrl(second);
    store.AppendUrl(third);
    store.AppendUrl(u"HTTP://B.example/x.zip"_s);
}

// Holds the size of files this process may write, standing in for a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &myPrevious);
        myHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = myPrevious;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &myPrevious);
        std::signal(SIGXFSZ, myHandler);
    }

private:
    rlimit myPrevious{};
    void (*myHandler)(int) = nullptr;
};

} // namespace

void TestVmUrlManagerStorage::documentRoundTrip() {
    QTemporaryDir dir;
    const QFileInfo file(dir.filePath(u"collection.tvr"_s));
    VmUrlManager store;
    FillSample(store);
    VmScriptedDialogs dialogs;
    QVERIFY(store.SaveToFile(file, true));
    QVERIFY(!store.IsDirty());

    VmUrlManager loaded(true);
    loaded.SetDirty();
    QVERIFY(loaded.LoadFromFile(file));
    QCOMPARE(Snapshot(loaded), Snapshot(store));
    QCOMPARE(loaded.GetNrOfURLs(), 3);
    QCOMPARE(loaded.GetUrlUsingIndex(2)->GetProperty(u"1"_s), u"http://a.example/\r"_s);
    QVERIFY(loaded.GetUrlUsingIndex(0)->GetBooleanProperty(u"7"_s));
    QCOMPARE(loaded.GetUrlUsingIndex(1)->GetColorProperty(u"6"_s), QColor(1, 2, 3));
    QCOMPARE(loaded.GetCategoryUsingIndex(1)->GetColorProperty(u"4"_s), QColor(200, 100, 0));
    QCOMPARE(loaded.GetCategoryUsingIndex(1)->GetProperty(u"extra"_s), u"kept"_s);
    QCOMPARE(loaded.GetUrlUsingURL(u"http://B.example/x.zip"_s), loaded.GetUrlUsingIndex(0));
    QVERIFY(dialogs.Shown().isEmpty());

    // A plain ZIP with the two members, each an xmldict document keyed by index.
    QuaZip zip(file.absoluteFilePath());
    QVERIFY(zip.open(QuaZip::mdUnzip));
    QCOMPARE(zip.getFileNameList(), QStringList({u"URLS"_s, u"CATS"_s}));
    zip.close();
    QString urlText;
    QString categoryText;
    store.SaveToString(urlText, categoryText);
    QVERIFY(urlText.section(u'\n', 1, 1).startsWith(u"<!DOCTYPE xmldict PUBLIC"_s));
    VmDictionary urls;
    QVERIFY(XMLDictionary::LoadXML(urls, urlText));
    QCOMPARE(urls.Keys(), QStringList({u"0"_s, u"1"_s, u"2"_s, u"3"_s}));
    // Written straight from the records, the text is the one of the dictionary of their dictionaries.
    VmDictionary byIndex;
    for (int i = 0; i <= store.GetNrOfURLs(); ++i)
        byIndex.SetValue(i, VmValue(store.GetUrlUsingIndex(i)->GetAsDictionary()));
    QCOMPARE(urlText, XMLDictionary::ExportXMLString(byIndex, false));

    // Type and creator codes, where the file system keeps extended attributes.
    const QString probe = dir.filePath(u"probe"_s);
    QFile(probe).open(QIODevice::WriteOnly);
    VmFileCodes::Set(probe, "TEST", "TEST");
    if (VmFileCodes::Type(probe) == "TEST") {
        QCOMPARE(VmFileCodes::Type(file.absoluteFilePath()), QByteArray("Tvrd"));
        QCOMPARE(VmFileCodes::Creator(file.absoluteFilePath()), QByteArray("Tvru"));
    }
}

void TestVmUrlManagerStorage::emptyCollection() {
    QTemporaryDir dir;
    const QFileInfo file(dir.filePath(u"empty.tvr"_s));
    VmUrlManager store;
    store.ReInitClass();
    QVERIFY(store.SaveToFile(file, true));
    VmUrlManager loaded(true);
    QVERIFY(loaded.LoadFromFile(file));
    QCOMPARE(loaded.GetNrOfURLs(), -1);
    QCOMPARE(loaded.GetNrOfCategories(), -1);
    QVERIFY(!loaded.IsDirty());
}

void TestVmUrlManagerStorage::defaultDocument() {
    const QFileInfo expected = VmUrlManager::DefaultDocument();
    QCOMPARE(expected.fileName(), u"default.tvr"_s);
    QVERIFY(expected.isAbsolute());
    QVERIFY(!expected.absoluteFilePath().startsWith(QDir::currentPath() + u'/') ||
            QDir::currentPath() == QDir::rootPath());
    QFile::remove(expected.absoluteFilePath());
    VmUrlManager store;
    FillSample(store);
    QVERIFY(store.SaveToFile(QFileInfo(), true));
    QVERIFY(expected.exists());
    VmUrlManager loaded;
    QVERIFY(loaded.LoadFromFile(QFileInfo()));
    QCOMPARE(Snapshot(loaded), Snapshot(store));
    QFile::remove(expected.absoluteFilePath());
}

void TestVmUrlManagerStorage::saveFlagAndReplacement() {
    QTemporaryDir dir;
    const QFileInfo file(dir.filePath(u"doc.tvr"_s));
    VmUrlManager store;
    FillSample(store);
    QVERIFY(store.SaveToFile(file, false));
    QVERIFY(store.IsDirty());
    store.AppendUrl(u"http://later.example/"_s);
    QVERIFY(store.SaveToFile(file, true));
    QVERIFY(!store.IsDirty());
    VmUrlManager loaded;
    QVERIFY(loaded.LoadFromFile(file));
    QCOMPARE(loaded.GetNrOfURLs(), 4);
    QCOMPARE(Snapshot(loaded), Snapshot(store));
}

void TestVmUrlManagerStorage::sharingTextsRoundTrip() {
    VmUrlManager store;
    FillSample(store);
    QString urls;
    QString categories;
    QVERIFY(store.SaveToString(urls, categories));
    QVERIFY(store.IsDirty());
    VmUrlManager remote(true);
    QVERIFY(remote.LoadFromString(urls, categories));
    QVERIFY(!remote.IsDirty());
    QCOMPARE(Snapshot(remote).chopped(5), Snapshot(store).chopped(5));
}

void TestVmUrlManagerStorage::oddEntries() {
    // Keys need not be indexes, a link may repeat, and entries that are no dictionary are skipped.
    VmUrlManager store;
    QVERIFY(store.LoadFromFile(QFileInfo(QStringLiteral(VORL_MODEL_FIXTURES "/odd-entries.tvr"))));
    QCOMPARE(store.GetNrOfURLs(), 2);
    QCOMPARE(store.GetUrlUsingIndex(0)->GetProperty(u"3"_s), u"A"_s);
    QCOMPARE(store.GetUrlUsingIndex(1)->GetProperty(u"3"_s), u"again"_s);
    QCOMPARE(store.GetUrlUsingIndex(2)->GetProperty(u"3"_s), u"Z"_s);
    QCOMPARE(store.GetFirstCategoryName(), u"All URLs"_s);
}

void TestVmUrlManagerStorage::largeListsRoundTrip() {
    // Enough links to be read by two threads; one odd record far into the list sends the whole text
    // through the general reader instead, with the same result.
    VmUrlManager store;
    for (int i = 0; i < 6000; ++i)
        store.AppendUrl(std::make_shared<VmURL>(u"http://h.example/"_s + QString::number(i),
                                                u"T"_s + QString::number(i), i % 2 ? u"odd"_s : QString()));
    QTemporaryDir dir;
    const QFileInfo file(dir.filePath(u"large.tvr"_s));
    QVERIFY(store.SaveToFile(file, true));
    VmUrlManager loaded;
    QVERIFY(loaded.LoadFromFile(file));
    QCOMPARE(Snapshot(loaded), Snapshot(store));
    QCOMPARE(loaded.GetUrlUsingURL(u"HTTP://h.example/5999"_s), loaded.GetUrlUsingIndex(5999));

    QString urls;
    QString categories;
    store.SaveToString(urls, categories);
    const QString odd = u"<string>T4500</string>"_s;
    QVERIFY(urls.contains(odd));
    urls.replace(odd, u"<integer>4500</integer>"_s);
    VmUrlManager remote;
    QVERIFY(remote.LoadFromString(urls, categories));
    QCOMPARE(remote.GetNrOfURLs(), 5999);
    QCOMPARE(remote.GetUrlUsingIndex(4500)->GetProperty(u"3"_s), u"4500"_s);
    remote.GetUrlUsingIndex(4500)->SetProperty(u"3"_s, u"T4500"_s);
    QCOMPARE(Snapshot(remote), Snapshot(loaded));
}

// What a peer or a server sends may give every link one address: the links are kept, each its own, in order,
// and the collection answers as a short one does, up to removing them all.
void TestVmUrlManagerStorage::oneAddressThroughout() {
    constexpr qsizetype kLinks = 200'000;
    const std::optional<QByteArray> urls =
        XMLDictionary::ExportTextRecords(kLinks, false, [](qsizetype i, XMLDictionary::TextRecord& pairs) {
            pairs = {{u"1"_s, i % 2 ? u"HTTP://Same.Example/"_s : u"http://same.example/"_s},
                     {u"3"_s, u"T"_s + QString::number(i)}};
        });
    QVERIFY(urls);
    QByteArray none;
    QByteArray categories;
    QVERIFY(VmUrlManager().SaveToData(none, categories));
    VmUrlManager store;
    QCOMPARE(store.LoadFromData(*urls, categories), VmDocumentOutcome::Read);
    QCOMPARE(store.GetNrOfURLs(), kLinks - 1);
    QCOMPARE(store.GetUrlUsingIndex(kLinks - 1)->GetProperty(u"3"_s), u"T199999"_s);
    QCOMPARE(store.GetUrlUsingURL(u"http://SAME.example/"_s), store.GetUrlUsingIndex(0));
    QVERIFY(!store.IsNewURL(u"http://same.example/"_s));

    // Removing the first makes the next one found; edits move links out of the many and back in.
    const VmURLPtr second = store.GetUrlUsingIndex(1);
    store.DeleteURL(u"http://same.example/"_s);
    QCOMPARE(store.GetUrlUsingURL(u"http://same.example/"_s), second);
    const VmURLPtr last = store.GetUrlUsingIndex(int(kLinks) - 2);
    last->SetProperty(u"1"_s, u"http://other.example/"_s);
    QCOMPARE(store.GetUrlUsingURL(u"http://other.example/"_s), last);
    second->SetProperty(u"1"_s, u"http://other.example/"_s);
    QCOMPARE(store.GetUrlUsingURL(u"http://other.example/"_s), second);
    QCOMPARE(store.GetUrlUsingURL(u"http://same.example/"_s), store.GetUrlUsingIndex(1));
    second->SetProperty(u"1"_s, u"http://Same.Example/"_s);
    QCOMPARE(store.GetUrlUsingURL(u"http://same.example/"_s), second);
    QCOMPARE(store.GetUrlUsingURL(u"http://other.example/"_s), last);
    store.AppendUrl(u"http://SAME.EXAMPLE/"_s);
    store.DeleteURL(second);
    QCOMPARE(store.GetUrlUsingURL(u"http://same.example/"_s), store.GetUrlUsingIndex(0));
    QCOMPARE(store.GetUrlUsingIndex(0)->GetProperty(u"3"_s), u"T2"_s);

    // What the collection holds reads back the same, as a document from the network disk or a public
    // collection is read, and every link can go at once.
    QTemporaryDir dir;
    const QFileInfo file(dir.filePath(u"one-address.tvr"_s));
    QVERIFY(store.SaveToFile(file, true));
    VmUrlManager again;
    QCOMPARE(again.ReadFromFile(file, &VmDocumentBudget::Network()), VmDocumentOutcome::Read);
    QCOMPARE(again.GetNrOfURLs(), store.GetNrOfURLs());
    for (const int i : {0, 1, 2, store.GetNrOfURLs()})
        QCOMPARE(again.GetUrlUsingIndex(i)->GetProperty(u"3"_s),
                 store.GetUrlUsingIndex(i)->GetProperty(u"3"_s));
    const VmURLList every = again.URLs();
    again.DeleteURLs(every);
    QCOMPARE(again.GetNrOfURLs(), -1);
    QVERIFY(again.IsNewURL(u"http://same.example/"_s));
}

void TestVmUrlManagerStorage::recordWithManyProperties() {
    // A damaged or hostile document may give one link tens of thousands of properties: they are read (and
    // all but the link's own ignored) without searching the record's keys one by one.
    QString record = u"<key>0</key><dict><key>1</key><string>http://many.example/</string>"_s;
    for (int i = 0; i < 40000; ++i)
        record += u"<key>x"_s + QString::number(i) + u"</key><string>v</string>"_s;
    record += u"<key>3</key><string>Many</string></dict>"_s;
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xmldict version=\"1.1\">";
    QTemporaryDir dir;
    const QString path = dir.filePath(u"many.tvr"_s);
    {
        QuaZip zip(path);
        QVERIFY(zip.open(QuaZip::mdCreate));
        const QList<QPair<QString, QByteArray>> members = {
            {u"URLS"_s, head + record.toUtf8() + "</xmldict>\n"}, {u"CATS"_s, head + "</xmldict>\n"}};
        for (const auto& [name, data] : members) {
            QuaZipFile member(&zip);
            QVERIFY(member.open(QIODevice::WriteOnly, QuaZipNewInfo(name)));
            QCOMPARE(member.write(data), data.size());
            member.close();
        }
        zip.close();
    }
    VmUrlManager store;
    QVERIFY(store.LoadFromFile(QFileInfo(path)));
    QCOMPARE(store.GetNrOfURLs(), 0);
    QCOMPARE(store.GetUrlUsingIndex(0)->GetProperty(u"1"_s), u"http://many.example/"_s);
    QCOMPARE(store.GetUrlUsingIndex(0)->GetProperty(u"3"_s), u"Many"_s);
}

void TestVmUrlManagerStorage::refusedDocuments_data() {
    QTest::addColumn<QString>("path");
    const QDir fixtures(QStringLiteral(VORL_MODEL_FIXTURES));
    for (const QString& name : fixtures.entryList({u"refused-*.tvr"_s}, QDir::Files, QDir::Name))
        QTest::newRow(qPrintable(name)) << fixtures.filePath(name);
    QTest::newRow("missing file") << fixtures.filePath(u"no-such-document.tvr"_s);
    QTest::newRow("a folder") << fixtures.path();
    // Neither may block the program in open() or be read without end.
    const QString fifo = mySpecialFiles.filePath(u"fifo.tvr"_s);
    if (!QFileInfo::exists(fifo))
        ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
    QTest::newRow("a FIFO") << fifo;
    const QString zero = mySpecialFiles.filePath(u"zero.tvr"_s);
    QFile::link(u"/dev/zero"_s, zero);
    QTest::newRow("a link to /dev/zero") << zero;
}

void TestVmUrlManagerStorage::refusedDocuments() {
    QFETCH(QString, path);
    VmUrlManager store;
    FillSample(store);
    const QString before = Snapshot(store);
    VmScriptedDialogs dialogs;
    QVERIFY(!store.LoadFromFile(QFileInfo(path)));
    QCOMPARE(dialogs.Shown().size(), 1);
    QCOMPARE(dialogs.CountWithMessage(kDiskProblem), 1);
    QCOMPARE(Snapshot(store), before);
}

void TestVmUrlManagerStorage::refusedSharingTexts_data() {
    QTest::addColumn<QString>("urls");
    QTest::addColumn<QString>("categories");
    // A peer's texts are read within the budget of documents from elsewhere (links, text, markup); beyond it
    // the message names the limit they broke and what they hold against it.
    QTest::addColumn<VmDocumentBudget>("budget");
    QTest::addColumn<VmDocumentRefusal>("refusal");
    using Limit = VmDocumentRefusal::Limit;
    VmUrlManager sample;
    FillSample(sample);
    QString urls;
    QString categories;
    sample.SaveToString(urls, categories);
    const VmDocumentBudget budget;
    const VmDocumentRefusal unread;
    QTest::newRow("empty texts") << QString() << QString() << budget << unread;
    QTest::newRow("broken links text") << urls.left(urls.size() / 2) << categories << budget << unread;
    QTest::newRow("broken groups text") << urls << categories.left(categories.size() - 3) << budget << unread;
    QTest::newRow("groups text of a later version")
        << urls << QString(categories).replace(u"\"1.1\""_s, u"\"1.2\""_s) << budget << unread;
    VmDocumentBudget fewLinks = budget;
    fewLinks.maxLinks = 3;
    QTest::newRow("more links than the budget")
        << urls << categories << fewLinks << VmDocumentRefusal{Limit::Links, false, sample.GetNrOfURLs() + 1};
    VmDocumentBudget littleText = budget;
    littleText.maxTextBytes = urls.size();
    QTest::newRow("more text than the budget")
        << urls << categories << littleText
        << VmDocumentRefusal{Limit::Text, false, urls.toUtf8().size() + categories.toUtf8().size()};
    VmDocumentBudget littleMarkup = budget;
    littleMarkup.maxMarkup = 20;
    QTest::newRow("more markup than the budget")
        << urls << categories << littleMarkup
        << VmDocumentRefusal{Limit::Markup, true, XMLDictionary::MarkupCount(categories.toUtf8())};
    VmDocumentBudget littleWhole = budget;
    littleWhole.maxWholeTextBytes = categories.size() - 1;
    QTest::newRow("more Smart Groups text than the budget")
        << urls << categories << littleWhole
        << VmDocumentRefusal{Limit::WholeText, true, categories.toUtf8().size()};
    VmDocumentBudget littleMemory = budget;
    littleMemory.maxLinkBytes = 100;
    QTest::newRow("links taking more memory than the budget")
        << urls << categories << littleMemory << VmDocumentRefusal{Limit::LinkMemory};
}

void TestVmUrlManagerStorage::refusedSharingTexts() {
    QFETCH(QString, urls);
    QFETCH(QString, categories);
    QFETCH(VmDocumentBudget, budget);
    QFETCH(VmDocumentRefusal, refusal);
    VmUrlManager store(true);
    store.AppendUrl(u"http://mine.example/"_s);
    const QString before = Snapshot(store);
    VmScriptedDialogs dialogs;
    QVERIFY(!store.LoadFromString(urls, categories, budget));
    QCOMPARE(dialogs.Shown().size(), 1);
    QCOMPARE(dialogs.Shown().at(0).message,
             refusal.limit == VmDocumentRefusal::Limit::None ? kDiskProblem : budget.RefusalText(refusal));
    QCOMPARE(Snapshot(store), before);
}

// A document from the network (read within the budget, telling nobody) gives what happened to it, and a
// refused one leaves the collection as it was: too large by its links, whether in the writer's own layout
// (read in pieces) or another (read whole); by its text; by what its links take in memory; by the text of one
// link; by the text and the markup of what is read whole.
void TestVmUrlManagerStorage::documentsWithinTheirBudget_data() {
    QTest::addColumn<int>("links");
    QTest::addColumn<bool>("ownLayout");
    QTest::addColumn<VmDocumentBudget>("budget");
    QTest::addColumn<VmDocumentOutcome>("outcome");
    // The limit a refused one broke.
    QTest::addColumn<VmDocumentRefusal::Limit>("limit");
    using Limit = VmDocumentRefusal::Limit;
    const VmDocumentBudget budget;
    VmDocumentBudget links = budget;
    links.maxLinks = 5999;
    VmDocumentBudget text = budget;
    text.maxTextBytes = 100'000;
    VmDocumentBudget markup = budget;
    markup.maxMarkup = 10'000;
    QTest::newRow("within") << 6000 << true << budget << VmDocumentOutcome::Read << Limit::None;
    QTest::newRow("links, own layout")
        << 6000 << true << links << VmDocumentOutcome::TooLarge << Limit::Links;
    QTest::newRow("links, another layout")
        << 6000 << false << links << VmDocumentOutcome::TooLarge << Limit::Links;
    QTest::newRow("text") << 6000 << true << text << VmDocumentOutcome::TooLarge << Limit::Text;
    QTest::newRow("markup of another layout")
        << 6000 << false << markup << VmDocumentOutcome::TooLarge << Limit::Markup;
    QTest::newRow("markup of the own layout is no matter")
        << 6000 << true << markup << VmDocumentOutcome::Read << Limit::None;
    VmDocumentBudget memory = budget;
    memory.maxLinkBytes = 500'000;
    QTest::newRow("what the links take, own layout")
        << 6000 << true << memory << VmDocumentOutcome::TooLarge << Limit::LinkMemory;
    VmDocumentBudget whole = budget;
    whole.maxWholeTextBytes = 100'000;
    QTest::newRow("text read whole") << 6000 << false << whole << VmDocumentOutcome::TooLarge
                                     << Limit::WholeText;
    QTest::newRow("text of the own layout is read in pieces")
        << 6000 << true << whole << VmDocumentOutcome::Read << Limit::None;
    VmDocumentBudget shortRecords = budget;
    shortRecords.maxRecordBytes = 100;
    QTest::newRow("a link longer than the budget")
        << 6000 << true << shortRecords << VmDocumentOutcome::TooLarge << Limit::LinkText;
    shortRecords.maxRecordBytes = 1000;
    QTest::newRow("links within the budget of one")
        << 6000 << true << shortRecords << VmDocumentOutcome::Read << Limit::None;
}

void TestVmUrlManagerStorage::documentsWithinTheirBudget() {
    QFETCH(int, links);
    QFETCH(bool, ownLayout);
    QFETCH(VmDocumentBudget, budget);
    QFETCH(VmDocumentOutcome, outcome);
    QFETCH(VmDocumentRefusal::Limit, limit);
    VmUrlManager source;
    for (int i = 0; i < links; ++i)
        source.AppendUrl(std::make_shared<VmURL>(u"http://h.example/"_s + QString::number(i),
                                                 u"T"_s + QString::number(i), QString()));
    QString urls;
    QString categories;
    QVERIFY(source.SaveToString(urls, categories));
    // One record the writer would not write sends the whole text through the general reader.
    if (!ownLayout)
        urls.replace(u"<string>T10</string>"_s, u"<integer>10</integer>"_s);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"network.tvr"_s);
    {
        QuaZip zip(path);
        QVERIFY(zip.open(QuaZip::mdCreate));
        for (const auto& [name, text] : {std::pair{u"URLS"_s, urls}, std::pair{u"CATS"_s, categories}}) {
            QuaZipFile member(&zip);
            QVERIFY(member.open(QIODevice::WriteOnly, QuaZipNewInfo(name)));
            member.write(text.toUtf8());
            member.close();
        }
        zip.close();
    }
    VmUrlManager store;
    store.AppendUrl(u"http://mine.example/"_s);
    const QString before = Snapshot(store);
    VmScriptedDialogs dialogs;
    VmDocumentRefusal refusal;
    QCOMPARE(store.ReadFromFile(QFileInfo(path), &budget, &refusal), outcome);
    QCOMPARE(refusal.limit, limit);
    QVERIFY(dialogs.Shown().isEmpty());
    if (outcome == VmDocumentOutcome::Read) {
        QCOMPARE(store.GetNrOfURLs(), links - 1);
    } else {
        QCOMPARE(Snapshot(store), before);
    }
    // Not a document at all, and no file at all.
    QFile junk(dir.filePath(u"junk.tvr"_s));
    QVERIFY(junk.open(QIODevice::WriteOnly) && junk.write("<html>not a collection</html>") > 0);
    junk.close();
    QCOMPARE(store.ReadFromFile(QFileInfo(junk.fileName()), &budget), VmDocumentOutcome::NotACollection);
    QCOMPARE(store.ReadFromFile(QFileInfo(dir.filePath(u"none.tvr"_s)), &budget),
             VmDocumentOutcome::Unreadable);
}

void TestVmUrlManagerStorage::failedSaveKeepsOldFile_data() {
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("added");
    QTest::newRow("file size limit") << u"limit"_s << 3000;
    QTest::newRow("full file system") << u"full"_s << 3000;
    // Small enough to stay in the write buffer until the file is committed.
    QTest::newRow("full file system, small change") << u"full"_s << 1;
    QTest::newRow("target is a folder") << u"folder"_s << 3000;
}

void TestVmUrlManagerStorage::failedSaveKeepsOldFile() {
    QFETCH(QString, failure);
    QFETCH(int, added);
    std::optional<VmFullFileSystem> disk;
    QTemporaryDir temporary;
    QString folder = temporary.path();
    if (failure == u"full") {
        disk.emplace();
        QVERIFY2(disk->Mounted(), qPrintable(disk->Problem()));
        disk->Free();
        folder = disk->Path();
    }
    QFileInfo file(QDir(folder).filePath(u"doc.tvr"_s));
    VmUrlManager store;
    FillSample(store);
    QVERIFY(store.SaveToFile(file, true));
    if (failure == u"folder") {
        QVERIFY(QDir(folder).mkdir(u"folder.tvr"_s));
        file = QFileInfo(QDir(folder).filePath(u"folder.tvr"_s));
    }
    const QByteArray before = VmTestSupport::FileContents(file.absoluteFilePath());
    for (int i = 0; i < added; ++i)
        store.AppendUrl(u"http://host.example/"_s + QString::number(i * 7919) + u"/file.html"_s);
    if (disk)
        QVERIFY(disk->Fill());
    VmScriptedDialogs dialogs;
    {
        std::optional<FileSizeLimit> limit;
        if (failure == u"limit")
            limit.emplace(4096);
        QVERIFY(!store.SaveToFile(file, true));
    }
    QCOMPARE(dialogs.CountWithMessage(kDiskProblem), 1);
    QCOMPARE(dialogs.Shown().size(), 1);
    QVERIFY(store.IsDirty());
    QCOMPARE(VmTestSupport::FileContents(file.absoluteFilePath()), before);
    if (disk)
        disk->Free();
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList({u"doc.tvr"_s}));
    VmUrlManager reread;
    QVERIFY(reread.LoadFromFile(QFileInfo(QDir(folder).filePath(u"doc.tvr"_s))));
}

void TestVmUrlManagerStorage::bookmarks_data() {
    QTest::addColumn<QByteArray>("contents"); // empty: no file at all
    QTest::addColumn<QString>("message");
    QTest::newRow("readable") << QByteArray(
                                     "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Children</key>"
                                     "<array><dict><key>URLString</key><string>http://x/</string></dict>"
                                     "</array><key>Title</key><string>Bookmarks</string></dict></plist>")
                              << u"Found bms"_s;
    QTest::newRow("readable without children")
        << QByteArray("<plist version=\"1.0\"><dict><key>Title</key><string>x</string></dict></plist>")
        << u"Found bms"_s;
    QTest::newRow("binary property list")
        << QByteArray("bplist00\xd1\x01\x02", 11) << u"Failed to load Safari's Bookmarks"_s;
    QTest::newRow("no file") << QByteArray() << QString();
}

void TestVmUrlManagerStorage::bookmarks() {
    QFETCH(QByteArray, contents);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Bookmarks.plist"_s);
    if (!contents.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    VmUrlManager store(true);
    const QString before = Snapshot(store);
    VmScriptedDialogs dialogs;
    store.ImportSafariBookmarks(path);
    store.ImportSafariBookmarks(); // no "Safari" folder beside the test's preferences folder
    QCOMPARE(dialogs.Shown().size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty())
        QCOMPARE(dialogs.CountWithMessage(message), 1);
    QCOMPARE(Snapshot(store), before);
}

void TestVmUrlManagerStorage::savingOverSpecialFileRefused() {
    // A FIFO (or a link to a device) in the document's place stays what it is.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"fifo.tvr"_s);
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    VmUrlManager store;
    FillSample(store);
    VmScriptedDialogs dialogs;
    QVERIFY(!store.SaveToFile(QFileInfo(path), true));
    QCOMPARE(dialogs.CountWithMessage(kDiskProblem), 1);
    struct stat status {};
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &status), 0);
    QVERIFY(S_ISFIFO(status.st_mode));
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System),
             QStringList({u"fifo.tvr"_s}));
}

void TestVmUrlManagerStorage::writtenDocumentsReadBack() {
    // Stores that read and write within a lowered size limit: a collection just under it is written and read
    // back whole; one past it is refused by the writer with the disk-problem message, and the old file stays.
    QTemporaryDir dir;
    const QFileInfo file(dir.filePath(u"capped.tvr"_s));
    const auto add = [](VmUrlManager& store, int from, int to) {
        for (int i = from; i < to; ++i)
            store.AppendUrl(std::make_shared<VmURL>(u"http://capped.example/"_s + QString::number(i),
                                                    u"Title "_s + QString::number(i * 31), u"tag"_s));
    };
    VmUrlManager probe;
    add(probe, 0, 400);
    QString urls;
    QString categories;
    QVERIFY(probe.SaveToString(urls, categories));
    const XMLDictionary::Limits limits{.maxBytes = urls.toUtf8().size() + 64};
    VmUrlManager store(false, limits);
    add(store, 0, 400);
    VmScriptedDialogs dialogs;
    QVERIFY(store.SaveToFile(file, true));
    VmUrlManager loaded(false, limits);
    QVERIFY(loaded.LoadFromFile(file));
    QCOMPARE(Snapshot(loaded), Snapshot(store));
    QVERIFY(dialogs.Shown().isEmpty());

    const QByteArray before = VmTestSupport::FileContents(file.absoluteFilePath());
    add(store, 400, 401);
    QVERIFY(!store.SaveToFile(file, true));
    QCOMPARE(dialogs.CountWithMessage(kDiskProblem), 1);
    QCOMPARE(VmTestSupport::FileContents(file.absoluteFilePath()), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({u"capped.tvr"_s}));
    QVERIFY(store.IsDirty());

    // A member deflate would pack beyond the reader's ratio goes in uncompressed, and reads back, within the
    // program's own limits.
    VmUrlManager repetitive;
    const QString title(40000, u'x');
    for (int i = 0; i < 100; ++i)
        repetitive.AppendUrl(
            std::make_shared<VmURL>(u"http://r.example/"_s + QString::number(i), title, QString()));
    QVERIFY(repetitive.SaveToFile(file, true));
    VmUrlManager reread;
    QVERIFY(reread.LoadFromFile(file));
    QCOMPARE(Snapshot(reread), Snapshot(repetitive));
    QuaZip zip(file.absoluteFilePath());
    QVERIFY(zip.open(QuaZip::mdUnzip));
    QVERIFY(zip.setCurrentFile(u"URLS"_s));
    QuaZipFileInfo64 info;
    QVERIFY(zip.getCurrentFileInfo(&info));
    QCOMPARE(info.method, quint16(0));
    QCOMPARE(dialogs.Shown().size(), 1);
}

void TestVmUrlManagerStorage::hostileContainersRefused_data() {
    QTest::addColumn<QByteArray>("urls");
    QTest::addColumn<QString>("lie"); // how the member's recorded size differs from the truth
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xmldict version=\"1.1\">";
    const QByteArray tail = "</xmldict>\n";
    QTest::newRow("inflates 1000 times its size")
        << head + "<key>0</key><dict><key>1</key><string>" + QByteArray(3 * 1024 * 1024, ' ') +
               "</string></dict>" + tail
        << QString();
    const QByteArray small =
        head + "<key>0</key><dict><key>1</key><string>http://s.example/</string></dict>" + tail;
    QTest::newRow("recorded smaller than it inflates") << small << u"smaller"_s;
    QTest::newRow("recorded larger than it inflates") << small << u"larger"_s;
}

void TestVmUrlManagerStorage::hostileContainersRefused() {
    QFETCH(QByteArray, urls);
    QFETCH(QString, lie);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"hostile.tvr"_s);
    {
        const QByteArray categories = "<xmldict version=\"1.1\"></xmldict>";
        QuaZip zip(path);
        QVERIFY(zip.open(QuaZip::mdCreate));
        QuaZipFile member(&zip);
        if (lie.isEmpty()) {
            QVERIFY(member.open(QIODevice::WriteOnly, QuaZipNewInfo(u"URLS"_s)));
            QCOMPARE(member.write(urls), urls.size());
            member.close();
        } else {
            // Stored as it is, with a size on record that is not its own.
            const ulong crc = crc32(0, reinterpret_cast<const Bytef*>(urls.constData()), uInt(urls.size()));
            QuaZipNewInfo info(u"URLS"_s);
            info.uncompressedSize = ulong(urls.size() + (lie == u"larger" ? 1000 : -20));
            QVERIFY(member.open(QIODevice::WriteOnly, info, nullptr, quint32(crc), 0, 0, true));
            QCOMPARE(member.write(urls), urls.size());
            member.close();
        }
        QuaZipFile groups(&zip);
        QVERIFY(groups.open(QIODevice::WriteOnly, QuaZipNewInfo(u"CATS"_s)));
        groups.write(categories);
        groups.close();
        zip.close();
    }
    VmUrlManager store;
    FillSample(store);
    const QString before = Snapshot(store);
    VmScriptedDialogs dialogs;
    QVERIFY(!store.LoadFromFile(QFileInfo(path)));
    QCOMPARE(dialogs.CountWithMessage(kDiskProblem), 1);
    QCOMPARE(Snapshot(store), before);
}

VORL_TEST_MAIN(TestVmUrlManagerStorage)
#include "TestVmUrlManagerStorage.moc"
