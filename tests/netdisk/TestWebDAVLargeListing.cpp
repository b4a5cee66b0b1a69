#include "VmDiskServerFixture.h"
#include "core/VmWorkPool.h"
#include "netdisk/LoadFromIDiskWindow.h"
#include "netdisk/SaveToIDiskWindow.h"
#include "netdisk/VmPropfindReader.h"
#include "support/VmDiskListing.h"
#include "support/VmSanitizerBuild.h"
#include "support/VmScriptedDav.h"
#include "support/VmScriptedDialogs.h"
#include "support/VmStallWatch.h"
#include "support/VmTestPrograms.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFutureWatcher>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using namespace Qt::StringLiterals;

// The network disk with folder listings as large as a listing may be, read on a thread of the pool: the
// window is never held while one is read, and an operation ended meanwhile stops its reading. Readings of
// tens of megabytes take their time on a loaded machine, so they run apart from the hostile servers' tests,
// with the slow-transfer span as the program has it; a scripted server on 127.0.0.1 plays the disk.
class TestWebDAVLargeListing : public QObject, private VmDiskServerFixture {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void listingAsLargeAsAllowedIsReadWhole();
    void closingWhileAnAnswerIsReadStopsTheReading_data();
    void closingWhileAnAnswerIsReadStopsTheReading();

private:
    VmScriptedHttpServer myServer;
    QTemporaryDir myFolder;
};

void TestWebDAVLargeListing::init() {
    VmScriptedDav::Serve(myServer, {});
    SetUpDisk(VmScriptedDav::AddressPattern(myServer), VmScriptedDav::Account(), u"secret"_s);
}

void TestWebDAVLargeListing::cleanup() {
    TearDownDisk();
}

// A listing as large as a listing may be (63 MB, some 400,000 documents): an open's Connect and a save (whose
// clean-up reads it too, before the list after the save) read it whole while no turn of the window thread's
// loop holds it for 100 ms; read on the window's thread, it held the window for seconds at each reading. Each
// runs again only while every pass of it so far had a longer turn (VmStallPasses): what the host of a loaded
// virtual machine takes lands on one pass, a stall of the program's on each. The server runs on a thread of
// its own, as a server elsewhere would.
//
// The sanitizer build reads an answer three times slower than the normal one (its allocator records where
// each of the millions of small blocks a reading makes came from), and the three readings of the largest
// listing, beside other work, outlast ctest's time-out there. There a listing a sixteenth as large goes the
// same way through the same code, the window's thread watched all the same; the largest is read in the
// normal build.
void TestWebDAVLargeListing::listingAsLargeAsAllowedIsReadWhole() {
    constexpr int kShrink = VmTestSupport::kSanitized ? 16 : 1;
    QStringList names;
    QList<QByteArray> hrefs{VmScriptedDav::FolderPath()};
    for (int i = 0; i < 396'000 / kShrink; ++i) {
        names.append(u"Document & %1.tvr"_s.arg(i, 7, 10, QLatin1Char('0')));
        hrefs.append(VmScriptedDav::DocumentPath(names.constLast()));
    }
    const QByteArray listing = VmScriptedDav::Multistatus(hrefs);
    QVERIFY2(listing.size() > 63'000'000 / kShrink && listing.size() < VmListingFile::kMaxBytes / kShrink,
             qPrintable(QString::number(listing.size())));
    const qint64 size = UnsavedCollection(u"https://unsaved.example/"_s, myFolder.filePath(u"probe.tvr"_s));
    QVERIFY(size > 0);
    const VmThreadedHttpServer server([&listing, size](VmScriptedHttpServer& scripted) {
        VmScriptedDav::Serve(scripted, {});
        scripted.SetAnswer("PROPFIND " + VmScriptedDav::FolderPath(),
                           VmScriptedHttpServer::Reply(207, listing));
        scripted.SetAnswer("PROPFIND " + VmScriptedDav::DocumentPath(u"Mine.tvr"_s),
                           VmScriptedDav::Stored(u"Mine.tvr"_s, size));
    });
    mySettings->SetText(QString::fromLatin1(VmWebDAV::kMacNewsDiskURLKey),
                        VmScriptedDav::AddressPattern(server));
    auto* open = OpenWindow<LoadFromIDiskWindow>();
    auto* save = OpenWindow<SaveToIDiskWindow>();
    save->findChild<QLineEdit*>(u"SaveAsNameField"_s)->setText(u"Mine"_s);
    for (VmNetDiskWindow* window :
         {static_cast<VmNetDiskWindow*>(open), static_cast<VmNetDiskWindow*>(save)}) {
        VmStallPasses passes;
        while (passes.More()) {
            const VmStallWatch stalls;
            QElapsedTimer clock;
            clock.start();
            QTest::mouseClick(
                window->findChild<QPushButton*>(window == save ? u"SaveButton"_s : u"ReloadButton"_s),
                Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!window->IsOperationRunning(), 180000);
            qInfo(
                "%s: %lld ms, the window's thread at most %.1f ms held in one turn (%.0f ms without turning)",
                window == save ? "save" : "listing", clock.elapsed(), stalls.LongestMs(),
                stalls.LongestGapMs());
            QCOMPARE(myDialogs->Messages().join(u'|'), QString());
            QCOMPARE(VmDiskListing::Count(window), names.size());
            QCOMPARE(VmDiskListing::Name(window, 0), names.constFirst());
            QCOMPARE(VmDiskListing::Name(window, int(names.size()) - 1), names.constLast());
            passes.Take(stalls);
        }
        VM_VERIFY_SHORT_TURNS(passes);
    }
    QVERIFY(!myHost->myStore->IsDirty());
}

// Closing the window while the answer of its listing, or of a save's clean-up, is read (Quit closes it the
// same way) stops the reading: the window goes, nothing of the operation runs for it afterwards, and no
// thread goes on reading what nobody waits for, which would hold up the program's end. The reading removed
// the answer's file, and nothing removes that name again: another's file made under it while the reading
// still runs stays when the reading ends and the window goes.
void TestWebDAVLargeListing::closingWhileAnAnswerIsReadStopsTheReading_data() {
    QTest::addColumn<bool>("saving");
    QTest::newRow("the open window's listing") << false;
    QTest::newRow("a save's clean-up") << true;
}

void TestWebDAVLargeListing::closingWhileAnAnswerIsReadStopsTheReading() {
    QFETCH(bool, saving);
    QStringList names;
    for (int i = 0; i < 100'000; ++i) {
        names.append(u"Document %1.tvr"_s.arg(i));
    }
    VmScriptedDav::Serve(myServer, names);
    // The listing waits until its file has been made and named.
    myServer.SetAnswer("PROPFIND " + VmScriptedDav::FolderPath(), VmScriptedHttpServer::Held());
    QList<QByteArray> hrefs{VmScriptedDav::FolderPath()};
    for (const QString& name : std::as_const(names)) {
        hrefs.append(VmScriptedDav::DocumentPath(name));
    }
    myHost->myStore->AppendUrl(u"https://unsaved.example/"_s);
    QPointer<VmNetDiskWindow> window;
    if (saving) {
        window = OpenWindow<SaveToIDiskWindow>();
        window->findChild<QLineEdit*>(u"SaveAsNameField"_s)->setText(u"Mine"_s);
    } else {
        window = OpenWindow<LoadFromIDiskWindow>();
    }
    QThreadPool* pool = VmWorkPool();
    QVERIFY(pool->waitForDone(30000));
    QTest::mouseClick(window->findChild<QPushButton*>(saving ? u"SaveButton"_s : u"ReloadButton"_s),
                      Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(myServer.HeldCount(), 1, 30000);
    const QStringList files = QDir(myTemporary->Path()).entryList({u"vorl-listing-*"_s}, QDir::Files);
    QCOMPARE(files.size(), 1);
    const QString file = myTemporary->Path() + u'/' + files.constFirst();
    const qsizetype requests = myServer.RequestLines().size();
    myServer.ReleaseHeld(VmScriptedHttpServer::Reply(207, VmScriptedDav::Multistatus(hrefs)));
    // The reading has begun once it has taken the answer's file away, and its result is not taken while the
    // operation runs and asks the server nothing more.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(file), 30000);
    // Another's file of that name, made while the reading, which goes on for seconds after taking its file
    // away, still holds the listing: the listing's last holder lets go of it only after this.
    QFile another(file);
    QVERIFY(another.open(QIODevice::NewOnly));
    another.close();
    const auto* reading = window->Driver().findChild<QFutureWatcherBase*>();
    QVERIFY(reading && reading->isRunning());
    QVERIFY(window->IsOperationRunning());
    QCOMPARE(myServer.RequestLines().size(), requests);
    const VmStallWatch work;
    // The save asks first whether to stop.
    myDialogs->ScriptAnswer(VmDialogButton::Action);
    QTest::mouseClick(window->findChild<QPushButton*>(u"CancelButton"_s), Qt::LeftButton);
    // The reading ends, the closed window not yet gone.
    QVERIFY(pool->waitForDone(30000));
    QTRY_VERIFY(!window);
    QVERIFY2(work.ProcessCpuMs() < 1000, qPrintable(QString::number(work.ProcessCpuMs())));
    QVERIFY2(another.remove(), "the listing's file was removed twice, the second time a file of another's");
    QCOMPARE(myDialogs->Messages(), saving ? QStringList{VmNetDiskWindow::StopSavingText()} : QStringList());
    QCOMPARE(myServer.RequestLines().size(), requests);
    QVERIFY(!VmNetDiskWindow::IsAnyOperationRunning());
    QVERIFY(myHost->myStore->IsDirty());
}

VORL_TEST_MAIN(TestWebDAVLargeListing)
#include "TestWebDAVLargeListing.moc"
