#include "VmDiskServerFixture.h"
#include "model/VmURL.h"
#include "model/VmUrlManager.h"
#include "netdisk/LoadFromIDiskWindow.h"
#include "netdisk/SaveToIDiskWindow.h"
#include "netdisk/VmWebDAVTools.h"
#include "support/VmApacheDav.h"
#include "support/VmScriptedDialogs.h"
#include "support/VmStallWatch.h"
#include "support/VmTestPrograms.h"
#include "support/VmTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// The network disk against a real WebDAV server (Apache with mod_dav and Basic authentication on
// 127.0.0.1): listing, saving, opening, a wrong password, a missing account folder, a new account, a server
// that dies during an upload, a window closed during one, and documents read within their budget off the
// window's thread.
class TestWebDAVServer : public QObject, private VmDiskServerFixture {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void theProgramsToolsHaveTheProgramsSpans();
    void listingShowsEveryName();
    void saveStoresTheDocumentByteForByte();
    void saveWithoutDocumentStoresTheCollection();
    void openGivesAnEqualCollection();
    void openOfANonDocumentKeepsTheCollection();
    void wrongPasswordAndMissingFolder_data();
    void wrongPasswordAndMissingFolder();
    void serverKilledDuringUploadKeepsTheOldDocument();
    void closingDuringUploadStopsIt();
    void freshAccountGetsItsFolders();
    void documentBeyondTheBudgetIsRefused();
    void documentReadWholeOpensAsItDoesHere();
    void documentIsReadOffTheWindowsThread();

private:
    template <typename Window> Window* Open(const QString& account = VmApacheDav::User());
    void Save(SaveToIDiskWindow* window, const QString& name);
    QByteArray ServerFile(const QString& name) const;
    QString Folder() const { return VmApacheDav::User() + u"/Vorl"_qs; }

    VmApacheDav myServer;
    QTemporaryDir myFolder;
};

void TestWebDAVServer::initTestCase() {
    QVERIFY2(myServer.Start(), qPrintable(myServer.Error()));
}

void TestWebDAVServer::init() {
    QVERIFY(myServer.IsRunning() || myServer.Start());
    QDir(myServer.DocumentRoot() + u'/' + Folder()).removeRecursively();
    QVERIFY(myServer.MakeFolder(Folder()));
    SetUpDisk(myServer.BaseURL() + u"{account}/"_qs, VmApacheDav::User(), VmApacheDav::Password());
}

void TestWebDAVServer::cleanup() {
    TearDownDisk();
}

// The tools these tests run are the program's own, with its spans: a transfer slower than the slowest pace
// accepted over the slow span, or a connection not made within its time-out, fails. The tests of servers that
// stall make tools of their own with spans of a few seconds.
void TestWebDAVServer::theProgramsToolsHaveTheProgramsSpans() {
    QCOMPARE(myTools->SlowSeconds(), VmWebDAVTools::kSlowSeconds);
    QCOMPARE(myTools->ConnectSeconds(), VmWebDAVTools::kTimeoutSeconds);
}

template <typename Window> Window* TestWebDAVServer::Open(const QString& account) {
    mySettings->SetText(u"Tovrin_iDiskNameDefault"_qs, account);
    return OpenWindow<Window>();
}

void TestWebDAVServer::Save(SaveToIDiskWindow* window, const QString& name) {
    window->findChild<QLineEdit*>(u"SaveAsNameField"_qs)->setText(name);
    QTest::mouseClick(window->findChild<QPushButton*>(u"SaveButton"_qs), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window->IsOperationRunning(), 30000);
}

QByteArray TestWebDAVServer::ServerFile(const QString& name) const {
    QFile file(myServer.DocumentRoot() + u'/' + Folder() + u'/' + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestWebDAVServer::listingShowsEveryName() {
    // Listed by name, whatever order the server keeps: case-blind first, then by code point.
    const QStringList expected{u"100% sure.tvr"_qs,    u"apple.tvr"_qs,         u"Banana.tvr"_qs,
                               u"My URLs, old.tvr"_qs, u"plain.tvr"_qs,         u"Same.tvr"_qs,
                               u"same.tvr"_qs,         u"Ünïcødé straße.tvr"_qs};
    for (const QString& name :
         {u"same.tvr"_qs, u"plain.tvr"_qs, u"Ünïcødé straße.tvr"_qs, u"Banana.tvr"_qs, u"100% sure.tvr"_qs,
          u"My URLs, old.tvr"_qs, u"Same.tvr"_qs, u"apple.tvr"_qs}) {
        QVERIFY(myServer.WriteFile(Folder() + u'/' + name, "x"));
    }
    QVERIFY(myServer.WriteFile(Folder() + u"/.hidden"_qs, "x"));
    auto* window = Open<LoadFromIDiskWindow>();
    Connect(window);
    QCOMPARE(VmDiskListing::Names(window), expected);
    QVERIFY(myDialogs->Messages().isEmpty());
    QCOMPARE(myPasswords->Asked(), 1);
    // The password is kept for the run: the next listing asks nothing.
    Connect(window);
    QCOMPARE(myPasswords->Asked(), 1);
    QCOMPARE(window->Driver().GetState(), 0);
    QCOMPARE(myHost->myLog.count(u"Mounted WebDav: alice"_qs), 2);
}

void TestWebDAVServer::saveStoresTheDocumentByteForByte() {
    myHost->myStore->AppendUrl(u"https://example.org/ä?q=1&r=2"_qs);
    const QString path = myFolder.filePath(u"current.tvr"_qs);
    QVERIFY(myHost->myStore->SaveToFile(QFileInfo(path), true));
    myHost->myDocument = QFileInfo(path);
    QVERIFY(myServer.WriteFile(Folder() + u"/Mine, new.tvr"_qs, "old"));
    auto* window = Open<SaveToIDiskWindow>();
    Save(window, u"Mine, new"_qs);
    QFile local(path);
    QVERIFY(local.open(QIODevice::ReadOnly));
    QCOMPARE(ServerFile(u"Mine, new.tvr"_qs), local.readAll());
    QVERIFY(myDialogs->Messages().isEmpty());
    // The refreshed listing shows it; no upload leftovers.
    QCOMPARE(VmDiskListing::Count(window), 1);
    QCOMPARE(QDir(myServer.DocumentRoot() + u'/' + Folder()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// The copy written for the upload lives only until it is sent, so it is not synced to the disk: on a busy
// disk that wait held the window for hundreds of milliseconds (TestWebDAVServer_slowSync makes every sync
// wait).
void TestWebDAVServer::saveWithoutDocumentStoresTheCollection() {
    for (int i = 0; i < 500; ++i) {
        myHost->myStore->AppendUrl(u"https://example.org/page"_qs + QString::number(i));
    }
    auto* window = Open<SaveToIDiskWindow>();
    VmStallPasses passes;
    while (passes.More()) {
        const VmStallWatch stalls;
        Save(window, u"Fresh"_qs);
        QVERIFY(myDialogs->Messages().isEmpty());
        passes.Take(stalls);
    }
    VM_VERIFY_SHORT_TURNS(passes);
    const QString copy = myFolder.filePath(u"copy.tvr"_qs);
    QFile file(copy);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(ServerFile(u"Fresh.tvr"_qs));
    file.close();
    VmUrlManager read;
    QVERIFY(read.LoadFromFile(QFileInfo(copy)));
    QCOMPARE(read.GetNrOfURLs(), myHost->myStore->GetNrOfURLs());
    QCOMPARE(read.GetUrlUsingIndex(499)->GetProperty(u"1"_qs), u"https://example.org/page499"_qs);
    QVERIFY(!myHost->myStore->IsDirty());
}

void TestWebDAVServer::openGivesAnEqualCollection() {
    VmUrlManager original(true);
    for (int i = 0; i < 300; ++i) {
        original.AppendUrl(u"https://example.org/ü/"_qs + QString::number(i));
    }
    const QString path = myFolder.filePath(u"remote.tvr"_qs);
    QVERIFY(original.SaveToFile(QFileInfo(path), true));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(myServer.WriteFile(Folder() + u"/Remote one.tvr"_qs, file.readAll()));
    auto* window = Open<LoadFromIDiskWindow>();
    OpenFirstRow(window);
    QCOMPARE(VmDiskListing::Count(window), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!window->IsOperationRunning(), 20000);
    QCOMPARE(myHost->myReplacements, 1);
    QCOMPARE(myHost->myStore->GetNrOfURLs(), original.GetNrOfURLs());
    QCOMPARE(myHost->myStore->GetNrOfCategories(), original.GetNrOfCategories());
    for (int i = 0; i <= original.GetNrOfURLs(); ++i) {
        QCOMPARE(myHost->myStore->GetUrlUsingIndex(i)->GetProperty(u"1"_qs),
                 original.GetUrlUsingIndex(i)->GetProperty(u"1"_qs));
    }
    QVERIFY(myDialogs->Messages().isEmpty());
}

void TestWebDAVServer::openOfANonDocumentKeepsTheCollection() {
    myHost->myStore->AppendUrl(u"https://kept.example/"_qs);
    QVERIFY(myServer.WriteFile(Folder() + u"/junk.tvr"_qs, "<html>not a collection</html>"));
    auto* window = Open<LoadFromIDiskWindow>();
    OpenFirstRow(window);
    QTRY_VERIFY_WITH_TIMEOUT(!window->IsOperationRunning(), 20000);
    QCOMPARE(myHost->myReplacements, 0);
    QCOMPARE(myHost->myStore->GetNrOfURLs(), 0);
    QVERIFY(myHost->myStore->GetUrlUsingURL(u"https://kept.example/"_qs));
    QCOMPARE(window->Driver().GetState(), 0);
}

void TestWebDAVServer::wrongPasswordAndMissingFolder_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("messages");
    // One box, and it says what went wrong; the clean-up after the mount that failed says nothing.
    QTest::newRow("wrong password") << VmApacheDav::User() << u"wrong"_qs << QString()
                                    << QStringList{VmWebDAV::RefusedText(u"MO"_qs, 1)};
    QTest::newRow("no such account") << u"bob"_qs << VmApacheDav::Password() << QString()
                                     << QStringList{VmWebDAV::RefusedText(u"MO"_qs, 1)};
    QTest::newRow("no such folder") << VmApacheDav::User() << VmApacheDav::Password() << u"nowhere/"_qs
                                    << QStringList{VmWebDAV::MountProblemText(u"MO"_qs, 1)};
    // The user chose not to give the password: nothing to tell.
    QTest::newRow("password dialog cancelled")
        << VmApacheDav::User() << QString() << QString() << QStringList();
}

void TestWebDAVServer::wrongPasswordAndMissingFolder() {
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QString, folder);
    QFETCH(QStringList, messages);
    mySettings->SetText(QString::fromLatin1(VmWebDAV::kMacNewsDiskURLKey),
                        myServer.BaseURL() + u"{account}/"_qs + folder);
    myPasswords->SetPassword(password);
    auto* window = Open<LoadFromIDiskWindow>(account);
    Connect(window);
    QCOMPARE(myDialogs->Messages(), messages);
    QCOMPARE(myPasswords->Asked(), 1);
    QCOMPARE(VmDiskListing::Count(window), 0);
    QCOMPARE(window->Driver().GetState(), 0);
    QVERIFY(!myTools->IsDirectory(u"/Volumes/VorlDisk/"_qs));
    if (account == VmApacheDav::User() && folder.isEmpty()) {
        // A refused password is not kept: the next attempt asks again, and the right one works.
        myPasswords->SetPassword(VmApacheDav::Password());
        Connect(window);
        QCOMPARE(myPasswords->Asked(), 2);
        QCOMPARE(window->Driver().GetState(), 0);
        QCOMPARE(myDialogs->Messages().size(), messages.size());
    }
}

void TestWebDAVServer::serverKilledDuringUploadKeepsTheOldDocument() {
    QVERIFY(myServer.WriteFile(Folder() + u"/Big.tvr"_qs, "the old document"));
    const QString path = myFolder.filePath(u"big.tvr"_qs);
    QFile big(path);
    QVERIFY(big.open(QIODevice::WriteOnly));
    for (int i = 0; i < 16; ++i) {
        big.write(VmTestSupport::Noise(8 * 1024 * 1024));
    }
    big.close();
    myHost->myDocument = QFileInfo(path);
    auto* window = Open<SaveToIDiskWindow>();
    // Mount once, so the password is known and the upload starts without a dialog.
    Connect(window);
    window->findChild<QLineEdit*>(u"SaveAsNameField"_qs)->setText(u"Big.tvr"_qs);
    const QDir folder(myServer.DocumentRoot() + u'/' + Folder());
    QTest::mouseClick(window->findChild<QPushButton*>(u"SaveButton"_qs), Qt::LeftButton);
    // The server dies once part of the upload has arrived.
    QTRY_VERIFY_WITH_TIMEOUT(
        folder.entryList(QDir::Files | QDir::Hidden).size() > 1 || !window->IsOperationRunning(), 20000);
    QVERIFY(window->IsOperationRunning());
    myServer.Kill();
    QTRY_VERIFY_WITH_TIMEOUT(!window->IsOperationRunning(), 60000);
    QCOMPARE(ServerFile(u"Big.tvr"_qs), QByteArray("the old document"));
    QCOMPARE(myDialogs->Messages(),
             (QStringList{VmWebDAV::GeneralProblemText(u"CPT"_qs, 1), SaveToIDiskWindow::CopyFailedText()}));
    QCOMPARE(window->Driver().GetState(), 0);
    // The next test's init starts the server again, outside this test's temporary folder.
}

void TestWebDAVServer::closingDuringUploadStopsIt() {
    QVERIFY(myServer.WriteFile(Folder() + u"/Big.tvr"_qs, "the old document"));
    const QString path = myFolder.filePath(u"big.tvr"_qs);
    QFile big(path);
    QVERIFY(big.open(QIODevice::WriteOnly));
    for (int i = 0; i < 16; ++i) {
        big.write(VmTestSupport::Noise(8 * 1024 * 1024));
    }
    big.close();
    myHost->myDocument = QFileInfo(path);
    QPointer<SaveToIDiskWindow> window = Open<SaveToIDiskWindow>();
    Connect(window);
    window->findChild<QLineEdit*>(u"SaveAsNameField"_qs)->setText(u"Big.tvr"_qs);
    const QDir folder(myServer.DocumentRoot() + u'/' + Folder());
    QTest::mouseClick(window->findChild<QPushButton*>(u"SaveButton"_qs), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(
        folder.entryList(QDir::Files | QDir::Hidden).size() > 1 || !window->IsOperationRunning(), 20000);
    QVERIFY(window->IsOperationRunning());
    // The question before stopping a save is answered "Stop Saving": the window goes at once.
    window->close();
    QVERIFY(window.isNull() || !window->isVisible());
    QCOMPARE(myDialogs->Messages(), QStringList{VmNetDiskWindow::StopSavingText()});
    QTRY_VERIFY(window.isNull());
    // The old document is whole, and the part of the new one is taken away from the disk.
    QCOMPARE(ServerFile(u"Big.tvr"_qs), QByteArray("the old document"));
    QTRY_COMPARE_WITH_TIMEOUT(folder.entryList(QDir::Files | QDir::Hidden), QStringList{u"Big.tvr"_qs},
                              10000);
    QVERIFY(!myTools->IsDirectory(u"/Volumes/VorlDisk/"_qs));
}

// A new account holds nothing: the collection folder and the folder above it are made one by one.
void TestWebDAVServer::freshAccountGetsItsFolders() {
    QDir(myServer.DocumentRoot() + u'/' + VmApacheDav::User()).removeRecursively();
    QVERIFY(myServer.MakeFolder(VmApacheDav::User()));
    mySettings->SetText(u"Tovrin_iDiskType"_qs, u"0"_qs);
    mySettings->SetText(QString::fromLatin1(VmWebDAV::kIDiskURLKey), myServer.BaseURL() + u"{account}/"_qs);
    myHost->myStore->AppendUrl(u"https://first.example/"_qs);
    auto* window = Open<SaveToIDiskWindow>();
    Connect(window);
    QVERIFY(myDialogs->Messages().isEmpty());
    Save(window, u"First"_qs);
    QVERIFY(myDialogs->Messages().isEmpty());
    QVERIFY(QFileInfo(myServer.DocumentRoot() + u"/alice/Documents/Vorl/First.tvr"_qs).isFile());
    QCOMPARE(VmDiskListing::Count(window), 1);
}

// A small document from the network may stand for more than the program can hold: beyond the budget of
// documents from the network it is refused with a word, before its links are made, and nothing changes.
void TestWebDAVServer::documentBeyondTheBudgetIsRefused() {
    QStringList urls;
    for (int i = 0; i < 1001; ++i) {
        urls << u"https://example.org/"_qs + QString::number(i);
    }
    QVERIFY(myServer.WriteFile(Folder() + u"/Large.tvr"_qs,
                               VmTestSupport::SavedDocument(myFolder.filePath(u"large.tvr"_qs), urls)));
    myHost->myStore->AppendUrl(u"https://kept.example/"_qs);
    VmDocumentBudget budget;
    budget.maxLinks = 1000;
    auto* window = OpenWindow<LoadFromIDiskWindow>(budget);
    OpenFirstRow(window);
    QTRY_VERIFY_WITH_TIMEOUT(!window->IsOperationRunning(), 20000);
    // The limit it broke, and what it holds against it.
    const QLocale locale = QLocale::system();
    QCOMPARE(
        myDialogs->Messages(),
        QStringList{u"This collection is too large to be opened from the network: Vorl opens at most %1 "_qs
                    u"links from there; it holds %2."_qs.arg(locale.toString(1000), locale.toString(1001))});
    QCOMPARE(myHost->myReplacements, 0);
    QVERIFY(myHost->myStore->GetUrlUsingURL(u"https://kept.example/"_qs));
    QCOMPARE(window->Driver().GetState(), 0);
}

namespace {
// A collection of `count` links with every text a link has, as another program may write it: two spaces where
// the program's writer puts a tab, so the program reads its links in one piece rather than in pieces, and
// the links' member stored as it is, not deflated. Each link takes 32 "<". `linksBytes` is told the size of
// the links' member.
QByteArray ForeignLayoutDocument(int count, qint64& linksBytes) {
    VmUrlManager store(false);
    for (int i = 0; i < count; ++i) {
        const QString number = QString::number(i);
        store.AppendUrl(
            std::make_shared<VmURL>(u"https://www.example.org/archive/item-"_qs + number + u".html"_qs,
                                    u"Item number "_qs + number, u"item "_qs + number));
    }
    QByteArray urls;
    QByteArray groups;
    if (!store.SaveToData(urls, groups)) {
        return {};
    }
    urls.replace('\t', "  ");
    linksBytes = urls.size();
    return VmTestSupport::Container(urls, groups, true);
}
} // namespace

// A collection whose links the program reads in one piece (another program's layout) and that opens here
// opens from the disk too when it is within what the disk's documents may take: 100,000 links, 3,200,004 "<".
void TestWebDAVServer::documentReadWholeOpensAsItDoesHere() {
    qint64 linksBytes = 0;
    const QByteArray document = ForeignLayoutDocument(100'000, linksBytes);
    QVERIFY(!document.isEmpty());
    const QString path = myFolder.filePath(u"foreign.tvr"_qs);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(document) == document.size());
    file.close();
    VmUrlManager here(false);
    QCOMPARE(here.ReadFromFile(QFileInfo(path)), VmDocumentOutcome::Read);
    QCOMPARE(here.GetNrOfURLs(), 99'999);
    QVERIFY(myServer.WriteFile(Folder() + u"/Foreign.tvr"_qs, document));
    auto* window = Open<LoadFromIDiskWindow>();
    OpenFirstRow(window);
    QTRY_VERIFY_WITH_TIMEOUT(!window->IsOperationRunning(), 60000);
    QVERIFY2(myDialogs->Messages().isEmpty(), qPrintable(myDialogs->Messages().join(u'\n')));
    QCOMPARE(myHost->myReplacements, 1);
    QCOMPARE(myHost->myStore->GetNrOfURLs(), 99'999);
    // A window that allows fewer "<" refuses it, and tells why in figures the user can count in the document.
    delete window;
    VmDocumentBudget budget;
    budget.maxMarkup = 1'000'000;
    auto* fewer = OpenWindow<LoadFromIDiskWindow>(budget);
    OpenFirstRow(fewer);
    QTRY_VERIFY_WITH_TIMEOUT(!fewer->IsOperationRunning(), 60000);
    const QLocale locale = QLocale::system();
    QCOMPARE(myDialogs->Messages(),
             QStringList{
                 u"This collection is too large to be opened from the network: its links are not laid out "_qs
                 u"as Vorl writes them, so Vorl reads them in one piece, and with %1 of text at most %2 "_qs
                 u"characters \"<\" that way; they hold %3."_qs.arg(
                     locale.formattedDataSize(linksBytes, 1, QLocale::DataSizeTraditionalFormat),
                     locale.toString(2'000'000), locale.toString(3'200'004))});
    QCOMPARE(myHost->myReplacements, 1);
}

// The window's thread only downloads and swaps: the parse runs beside it, the busy indicator shows, and the
// window answers all along: no turn of its loop takes long, where reading there holds it for a second or
// more.
void TestWebDAVServer::documentIsReadOffTheWindowsThread() {
    QStringList urls;
    for (int i = 0; i < 150'000; ++i) {
        urls << u"https://example.org/section/"_qs + QString::number(i) + u"/page.html"_qs;
    }
    const QString path = myFolder.filePath(u"many.tvr"_qs);
    const QByteArray document = VmTestSupport::SavedDocument(path, urls);
    QVERIFY(myServer.WriteFile(Folder() + u"/Many.tvr"_qs, document));
    // What reading it on the window's thread would hold that thread for.
    QElapsedTimer reading;
    reading.start();
    VmUrlManager direct(false);
    QVERIFY(direct.LoadFromFile(QFileInfo(path)));
    const qint64 directMs = reading.elapsed();
    auto* window = Open<LoadFromIDiskWindow>();
    auto* busy = window->findChild<QProgressBar*>(u"MainProgressBar"_qs);
    bool opening = false;
    bool busyWhileReading = false;
    QTimer look;
    look.setInterval(10);
    connect(&look, &QTimer::timeout, this, [&] {
        busyWhileReading = busyWhileReading || (opening && window->IsOperationRunning() && busy->isVisible());
    });
    look.start();
    VmStallPasses passes;
    while (passes.More()) {
        const int replaced = myHost->myReplacements;
        opening = false;
        busyWhileReading = false;
        const VmStallWatch watch;
        OpenFirstRow(window);
        opening = true;
        QTRY_VERIFY_WITH_TIMEOUT(!window->IsOperationRunning(), 60000);
        QCOMPARE(myHost->myReplacements, replaced + 1);
        QCOMPARE(myHost->myStore->GetNrOfURLs(), urls.size() - 1);
        QVERIFY(busyWhileReading);
        QVERIFY(myDialogs->Messages().isEmpty());
        qInfo("longest turn %.1f ms (longest wait %.0f ms); reading on the window's thread takes %lld ms",
              watch.LongestMs(), watch.LongestGapMs(), directMs);
        passes.Take(watch);
    }
    look.stop();
    VM_VERIFY_SHORT_TURNS(passes);
}

VORL_TEST_MAIN(TestWebDAVServer)
#include "TestWebDAVServer.moc"
