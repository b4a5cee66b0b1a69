#include "app/VmAppNetDisk.h"
#include "collection_window/WorkplaceWindow.h"
#include "model/VmPreferences.h"
#include "model/VmUrlManager.h"
#include "netdisk/SaveToIDiskWindow.h"
#include "netdisk/VmWebDAVTools.h"
#include "support/VmApacheDav.h"
#include "support/VmAppTestMain.h"
#include "support/VmDiskPasswordAnswerer.h"
#include "support/VmPlatformRecorders.h"
#include "support/VmPrivateTempFolder.h"
#include "support/VmScriptedDialogs.h"
#include "support/VmSlowLine.h"
#include "widgets/MenuBar1.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

const QByteArray kOldDocument("the old document");

// The disk tools' slow span and connection time-out: the program's own are a minute and half a minute, which
// a document would have to outlast at the line's pace.
constexpr int kSpanSeconds = 3;
constexpr int kConnectSeconds = 2;
// The bound of the program's end waiting for a stopped save.
constexpr int kStoppedWaitMs = (kSpanSeconds + kConnectSeconds) * 1000;

// The lines of the reports, 50 KB/s and 20 KB/s, and documents that take them several spans: the system's
// buffers take each at once, and the line needs 8 to 12 seconds for it.
constexpr qint64 kFastLine = 50 * 1024;
constexpr qint64 kSlowLine = 20 * 1024;
constexpr qint64 kFastDocument = 8 * kFastLine;
constexpr qint64 kStoppingDocument = 12 * kFastLine;
constexpr qint64 kSlowDocument = 10 * kSlowLine;

// How long the line needs for `bytes`, in milliseconds.
int LineTime(qint64 bytes, qint64 bytesPerSecond) {
    return int(bytes * 1000 / bytesPerSecond);
}

} // namespace

// The save to the network disk over a slow upstream line, through the program's own save and its real disk
// tools, against the tests' Apache behind a relay that carries the program's bytes at the line's speed
// (support/VmSlowLine.h). The system's socket buffers take the whole document at once, so what the program
// has handed over is not what the server has: a save that moves at the line's pace, however long it takes,
// ends well, shows how much of the document the server has, and leaves no hidden upload; a line that stops
// fails the save once the slow-transfer span has passed since it stopped; a save stopped after the whole
// document was handed over leaves nothing on the disk, and Quit after it ends within the disk tools' bound.
// Through a tunnel, which takes the whole document at once and carries it on at its pace, the save waits for
// the server, saying so, and may be stopped meanwhile; a server that stays silent fails it once the slowest
// pace accepted would have carried the document. The disk tools are the program's own but for their spans, a
// few seconds here, which each document outlasts at its line's pace; each run takes some seconds of the
// line's time, so the runs are ctests of their own (tests/app/CMakeLists.txt).
class TestAppNetDiskSlowLine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void saveOverASlowLineEndsWell_data();
    void saveOverASlowLineEndsWell();
    void lineThatStopsFailsTheSave();
    void saveThroughATunnelWaitsForTheServer_data();
    void saveThroughATunnelWaitsForTheServer();
    void silentServerBehindATunnelFailsTheSave();
    // Quits the application: the last test.
    void stopAfterHandOverThenQuit();

private:
    static VmUrlManager* Store() { return App::Instance()->GetLocalURLManager(); }
    static void SetPreference(const QString& key, const QString& value) {
        App::Instance()->GetPreferences()->SetProperty(key, VmValue(value));
    }
    // The disk at the Apache behind a line (or tunnel) of `bytesPerSecond`; its folder holds "Mine.tvr", an
    // old document.
    void UseDiskBehindALine(qint64 bytesPerSecond, VmSlowLine::Kind kind = VmSlowLine::Kind::Line);
    // Makes the current collection one whose document takes at least `bytes`, saved as the current document,
    // and answers the document's size.
    qint64 CollectionOfSize(qint64 bytes);
    SaveToIDiskWindow* StartSave();
    // Waits until the line has begun to carry the upload and answers it.
    VmSlowLine::Exchange WaitForTheUpload();
    // The disk behind a line (or tunnel) of `bytesPerSecond`, and the save of a current collection whose
    // document takes at least `bytes` started and waited for until the program has handed the whole upload
    // over to its system; answers the document's size, or -1 when the test failed on the way.
    qint64 SaveHandedOver(qint64 bytes, qint64 bytesPerSecond, VmSlowLine::Kind kind,
                          QPointer<SaveToIDiskWindow>& window);
    QDir DiskFolder() const { return QDir(myApache.DocumentRoot() + u"/alice/Vorl"_s); }
    QStringList HiddenUploads() const {
        return DiskFolder().entryList(QStringList{u".vorl-upload-*"_s}, QDir::Files | QDir::Hidden);
    }
    QByteArray DiskDocument() const;
    static QString TransferText(const SaveToIDiskWindow* window) {
        return window->findChild<QLabel*>(u"TransferText"_s)->text();
    }
    // What the save window tells of the transfer, in bytes: the first figure of "3.6 MB of 3.9 MB copied";
    // -1 when it tells no figure.
    static qint64 ShownCopied(const SaveToIDiskWindow* window);
    // Every exchange the line carried, for the record.
    void LogExchanges() const;

    VmApacheDav myApache;
    VmWebDAVTools myTools{kSpanSeconds, kConnectSeconds};
    std::unique_ptr<VmSlowLine> myLine;
    std::unique_ptr<VmDiskPasswordAnswerer> myPasswords;
    QTemporaryDir myFolder;
    std::unique_ptr<VmPrivateTempFolder> myTemporary;
};

void TestAppNetDiskSlowLine::initTestCase() {
    QVERIFY2(myApache.Start(), qPrintable(myApache.Error()));
    QVERIFY(VmStartWithNetDisk(*App::Instance()));
    VmDiskTools::Replace(&myTools);
}

void TestAppNetDiskSlowLine::cleanupTestCase() {
    VmDiskTools::Replace(nullptr);
}

void TestAppNetDiskSlowLine::init() {
    myTemporary.reset();
    myTemporary = std::make_unique<VmPrivateTempFolder>();
    myPasswords = std::make_unique<VmDiskPasswordAnswerer>(VmApacheDav::Password());
}

void TestAppNetDiskSlowLine::cleanup() {
    delete SaveToIDiskWindow::Instance();
    // Whatever became of the listings, no temporary file is left.
    if (const std::unique_ptr<VmPrivateTempFolder> temporary = std::move(myTemporary)) {
        temporary->CheckNothingLeft();
    }
    myPasswords.reset();
    myLine.reset();
    DiskFolder().removeRecursively();
}

void TestAppNetDiskSlowLine::UseDiskBehindALine(qint64 bytesPerSecond, VmSlowLine::Kind kind) {
    myLine = std::make_unique<VmSlowLine>();
    QVERIFY(myLine->Start(myApache.Port(), bytesPerSecond, kind));
    QVERIFY(myApache.MakeFolder(VmApacheDav::User() + u"/Vorl"_s));
    QVERIFY(myApache.WriteFile(VmApacheDav::User() + u"/Vorl/Mine.tvr"_s, kOldDocument));
    SetPreference(u"Tovrin_iDiskType"_s, u"1"_s);
    SetPreference(u"Tovrin_iDiskNameDefault"_s, VmApacheDav::User());
    SetPreference(QString::fromLatin1(VmWebDAV::kMacNewsDiskURLKey),
                  u"http://127.0.0.1:%1/{account}/"_s.arg(myLine->Port()));
}

qint64 TestAppNetDiskSlowLine::CollectionOfSize(qint64 bytes) {
    // Addresses of random characters, which deflate cannot pack much.
    QRandomGenerator random(bytes);
    static const char kCharacters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_";
    const auto add = [&random](qint64 count) {
        for (qint64 i = 0; i < count; ++i) {
            QString url = u"https://slow.example/"_s;
            for (int c = 0; c < 120; ++c) {
                url += QLatin1Char(kCharacters[random.bounded(64)]);
            }
            Store()->AppendUrl(url);
        }
    };
    MenuBar1::Instance()->Choose(u"FileNew"_s);
    const QString path = myFolder.filePath(u"current.tvr"_s);
    qint64 size = 0;
    add(bytes / 110);
    for (;;) {
        if (!Store()->SaveToFile(QFileInfo(path), true)) {
            return -1;
        }
        size = QFileInfo(path).size();
        if (size >= bytes) {
            break;
        }
        add((bytes - size) / 100 + 10);
    }
    App::Instance()->SetCurrentOpenFI(QFileInfo(path));
    return size;
}

SaveToIDiskWindow* TestAppNetDiskSlowLine::StartSave() {
    MenuBar1::Instance()->Choose(u"SaveToIDiscMenu"_s);
    SaveToIDiskWindow* window = SaveToIDiskWindow::Instance();
    window->findChild<QLineEdit*>(u"SaveAsNameField"_s)->setText(u"Mine"_s);
    QTest::mouseClick(window->findChild<QPushButton*>(u"SaveButton"_s), Qt::LeftButton);
    return window;
}

VmSlowLine::Exchange TestAppNetDiskSlowLine::WaitForTheUpload() {
    [this] {
        QTRY_VERIFY_WITH_TIMEOUT(myLine->Last("PUT ").requestBytes > 0, 20000);
    }();
    return myLine->Last("PUT ");
}

qint64 TestAppNetDiskSlowLine::SaveHandedOver(qint64 bytes, qint64 bytesPerSecond, VmSlowLine::Kind kind,
                                              QPointer<SaveToIDiskWindow>& window) {
    UseDiskBehindALine(bytesPerSecond, kind);
    const qint64 size = QTest::currentTestFailed() ? -1 : CollectionOfSize(bytes);
    [&] {
        QVERIFY(size >= bytes);
    }();
    if (QTest::currentTestFailed()) {
        return -1;
    }
    window = StartSave();
    const qint64 whole = WaitForTheUpload().requestBytes;
    // Once seen, for good: the figure sums queues read one after the other while bytes move between them.
    bool handedOver = false;
    [&] {
        QTRY_VERIFY_WITH_TIMEOUT(handedOver = handedOver || myLine->HandedOver("PUT ") >= whole, 20000);
    }();
    qInfo("the whole upload (%lld bytes) handed over at %.1f s; the server had %lld bytes of it", whole,
          double(myLine->Elapsed() - myLine->Last("PUT ").began) / 1000, myLine->Last("PUT ").forwarded);
    return QTest::currentTestFailed() ? -1 : size;
}

QByteArray TestAppNetDiskSlowLine::DiskDocument() const {
    QFile file(DiskFolder().filePath(u"Mine.tvr"_s));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qint64 TestAppNetDiskSlowLine::ShownCopied(const SaveToIDiskWindow* window) {
    const QString text = TransferText(window);
    if (!text.endsWith(u" copied"_s)) {
        return -1;
    }
    const QStringList words = text.split(u' ');
    const double figure = QLocale::system().toDouble(words.value(0));
    const QString unit = words.value(1);
    const qint64 scale = unit.compare(u"MB"_s, Qt::CaseInsensitive) == 0   ? 1024 * 1024
                         : unit.compare(u"KB"_s, Qt::CaseInsensitive) == 0 ? 1024
                                                                           : 1;
    return qint64(figure * double(scale));
}

void TestAppNetDiskSlowLine::LogExchanges() const {
    for (const VmSlowLine::Exchange& exchange : myLine->Exchanges()) {
        const QString answer = exchange.status ? u"answered %1 at %2 s"_s.arg(exchange.status)
                                                     .arg(double(exchange.answered) / 1000, 0, 'f', 1)
                                               : u"no answer"_s;
        qInfo("  %.1f s: %s: %lld of %lld bytes reached the server; %s; ended at %.1f s%s",
              double(exchange.began) / 1000, exchange.requestLine.constData(), exchange.forwarded,
              exchange.requestBytes, qPrintable(answer), double(exchange.ended) / 1000,
              exchange.reset ? " (the server's side reset)" : "");
    }
}

// A save that moves at the line's pace ends well, however long the line takes: no message, the document in
// place whole, no hidden upload left. All the while the window tells what the server has, not what the
// system's buffers took.
void TestAppNetDiskSlowLine::saveOverASlowLineEndsWell_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("bytesPerSecond");
    QTest::newRow("400 KB at 50 KB/s") << kFastDocument << kFastLine;
    QTest::newRow("200 KB at 20 KB/s") << kSlowDocument << kSlowLine;
}

void TestAppNetDiskSlowLine::saveOverASlowLineEndsWell() {
    QFETCH(qint64, bytes);
    QFETCH(qint64, bytesPerSecond);
    UseDiskBehindALine(bytesPerSecond);
    const qint64 size = CollectionOfSize(bytes);
    QVERIFY(size >= bytes);
    const int links = Store()->GetNrOfURLs() + 1;
    VmScriptedDialogs dialogs;
    QPointer<SaveToIDiskWindow> window = StartSave();
    const VmSlowLine::Exchange put = WaitForTheUpload();
    if (QTest::currentTestFailed()) {
        return;
    }
    // Two seconds in, within the span, the system's buffers hold most of the document, which the server has
    // not seen.
    QTest::qWait(int(std::max<qint64>(0, put.began + 2000 - myLine->Elapsed())));
    QVERIFY(window && window->IsOperationRunning());
    const QString told = TransferText(window);
    const qint64 shown = ShownCopied(window);
    const qint64 atServer = myLine->Last("PUT ").forwarded;
    qInfo("%lld bytes at %lld B/s: two seconds in, the window shows \"%s\" while the server has %lld bytes",
          size, bytesPerSecond, qPrintable(told), atServer);
    QVERIFY2(atServer + VmSlowLine::kFarEndBytes < size, qPrintable(QString::number(atServer)));
    // The line carries the rest at its pace; the program waits for it.
    QTRY_VERIFY_WITH_TIMEOUT(!window || !window->IsOperationRunning(),
                             LineTime(size, bytesPerSecond) + 20000);
    const qint64 ended = myLine->Elapsed() - put.began;
    qInfo("the save ended %.1f s after the upload began; messages: \"%s\"", double(ended) / 1000,
          qPrintable(dialogs.Messages().join(u"\" \""_s)));
    QTRY_VERIFY_WITH_TIMEOUT(myLine->OpenCount() == 0, 20000);
    LogExchanges();
    QVERIFY2(dialogs.Messages().isEmpty(), qPrintable(dialogs.Messages().join(u" | "_s)));
    QCOMPARE(HiddenUploads(), QStringList());
    // A figure, no more than the server and the line's far end had.
    QVERIFY2(shown >= 0 && shown <= atServer + VmSlowLine::kFarEndBytes, qPrintable(told));
    QCOMPARE(DiskDocument().size(), size);
    VmUrlManager saved(false);
    const QString copy = myFolder.filePath(u"copy.tvr"_s);
    QFile::remove(copy);
    QVERIFY(QFile::copy(DiskFolder().filePath(u"Mine.tvr"_s), copy));
    QVERIFY(saved.LoadFromFile(QFileInfo(copy)));
    QCOMPARE(saved.GetNrOfURLs() + 1, links);
    QVERIFY(!Store()->IsDirty());
}

// A line that stops after the program has handed the whole document over to its system fails the save once
// the slow-transfer span has passed since the line stopped (not since the hand-over: the line went on
// carrying for longer than the span after it), with the copy's messages; the old document stays, and once the
// line comes back no hidden upload is left.
void TestAppNetDiskSlowLine::lineThatStopsFailsTheSave() {
    VmScriptedDialogs dialogs;
    QPointer<SaveToIDiskWindow> window;
    if (SaveHandedOver(kStoppingDocument, kFastLine, VmSlowLine::Kind::Line, window) < 0) {
        return;
    }
    // The line goes on carrying for a while, then stops.
    QTest::qWait(kSpanSeconds * 1000 + 1000);
    QVERIFY(window && window->IsOperationRunning());
    myLine->SetStopped(true);
    const qint64 stopped = myLine->Elapsed();
    const qint64 unsent = myLine->WaitingAtClient("PUT ");
    qInfo(
        "the line stopped %.1f s after the upload began, the server having %lld bytes, the program's socket "
        "%lld bytes more",
        double(stopped - myLine->Last("PUT ").began) / 1000, myLine->Last("PUT ").forwarded, unsent);
    // The server has not taken the document whole: what it took is all the save waits for.
    QVERIFY(unsent > 0);
    constexpr int kSpan = kSpanSeconds * 1000;
    QTRY_VERIFY_WITH_TIMEOUT(!window || !window->IsOperationRunning(), kSpan + 20000);
    const qint64 failedAfter = myLine->Elapsed() - stopped;
    qInfo("the save failed %.1f s after the line stopped; messages: \"%s\"", double(failedAfter) / 1000,
          qPrintable(dialogs.Messages().join(u"\" \""_s)));
    QCOMPARE(dialogs.Messages(),
             (QStringList{VmWebDAV::GeneralProblemText(u"CPT"_s, 1), SaveToIDiskWindow::CopyFailedText()}));
    QVERIFY2(failedAfter >= kSpan - 1000 && failedAfter <= kSpan + 5000,
             qPrintable(QString::number(failedAfter)));
    myLine->SetStopped(false);
    QTRY_VERIFY_WITH_TIMEOUT(myLine->OpenCount() == 0, LineTime(kStoppingDocument, kFastLine) + 20000);
    LogExchanges();
    QCOMPARE(HiddenUploads(), QStringList());
    QCOMPARE(DiskDocument(), kOldDocument);
}

// Through a tunnel the whole document is handed over in a moment, long before the server has it, and nothing
// comes back while the tunnel carries it on. The save waits for the server, and says so, and ends well; or
// the user stops it meanwhile, which leaves the old document and, once the server has answered the upload
// that reached it whole, no hidden upload.
void TestAppNetDiskSlowLine::saveThroughATunnelWaitsForTheServer_data() {
    QTest::addColumn<bool>("stopped");
    QTest::newRow("carried on at 20 KB/s") << false;
    QTest::newRow("stopped while it waits") << true;
}

void TestAppNetDiskSlowLine::saveThroughATunnelWaitsForTheServer() {
    QFETCH(bool, stopped);
    VmScriptedDialogs dialogs;
    QPointer<SaveToIDiskWindow> window;
    // What the window tells, each text once, and what the server had when it first said it waits.
    QStringList told;
    qint64 atServerWhenWaiting = -1;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        const QString text = window ? TransferText(window) : QString();
        if (text.isEmpty() || (!told.isEmpty() && told.constLast() == text)) {
            return;
        }
        told.append(text);
        if (text == VmNetDiskWindow::WaitingForServerText() && atServerWhenWaiting < 0) {
            atServerWhenWaiting = myLine->Last("PUT ").forwarded;
        }
    });
    watch.start(50);
    const qint64 size = SaveHandedOver(kSlowDocument, kSlowLine, VmSlowLine::Kind::Tunnel, window);
    if (size < 0) {
        return;
    }
    const qint64 began = myLine->Last("PUT ").began;
    if (stopped) {
        QTRY_COMPARE(atServerWhenWaiting >= 0, true);
        QVERIFY(window && window->IsOperationRunning());
        // Stop is at hand all the while.
        dialogs.ScriptAnswer(VmDialogButton::Action);
        QTest::mouseClick(window->findChild<QPushButton*>(u"CancelButton"_s), Qt::LeftButton);
        QCOMPARE(dialogs.Messages(), QStringList{VmNetDiskWindow::StopSavingText()});
        QTRY_VERIFY(window.isNull());
        const VmSlowLine::Exchange put = myLine->Last("PUT ");
        qInfo("stopped %.1f s after the upload began, the server having %lld of %lld bytes",
              double(myLine->Elapsed() - began) / 1000, put.forwarded, put.requestBytes);
        QVERIFY(put.forwarded < put.requestBytes);
        // The server may still store what it gets whole: its hidden copy goes once it has answered.
        QTRY_VERIFY_WITH_TIMEOUT(myLine->OpenCount() == 0, LineTime(size, kSlowLine) + 20000);
        QTRY_COMPARE(HiddenUploads(), QStringList());
        LogExchanges();
        QCOMPARE(DiskDocument(), kOldDocument);
        QCOMPARE(dialogs.Messages().size(), 1);
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(!window || !window->IsOperationRunning(), LineTime(size, kSlowLine) + 20000);
    qInfo("the save ended %.1f s after the upload began; the window told \"%s\"; messages: \"%s\"",
          double(myLine->Elapsed() - began) / 1000, qPrintable(told.join(u"\", \""_s)),
          qPrintable(dialogs.Messages().join(u"\" \""_s)));
    QTRY_VERIFY_WITH_TIMEOUT(myLine->OpenCount() == 0, 20000);
    LogExchanges();
    QVERIFY2(dialogs.Messages().isEmpty(), qPrintable(dialogs.Messages().join(u" | "_s)));
    QCOMPARE(HiddenUploads(), QStringList());
    QCOMPARE(DiskDocument().size(), size);
    QVERIFY(!Store()->IsDirty());
    // It said it waits while the tunnel still carried the document.
    QVERIFY2(atServerWhenWaiting >= 0 && atServerWhenWaiting < size,
             qPrintable(QString::number(atServerWhenWaiting)));
}

// A server that stays silent once a tunnel has taken the whole upload (the tunnel stops: nothing more reaches
// the server, nothing comes back) fails the save with the copy's messages once the slowest pace the program
// accepts would have carried the document since the upload went out, not a span after the hand-over. The old
// document stays.
void TestAppNetDiskSlowLine::silentServerBehindATunnelFailsTheSave() {
    VmScriptedDialogs dialogs;
    QPointer<SaveToIDiskWindow> window;
    const qint64 size = SaveHandedOver(8 * 1024, 2 * 1024, VmSlowLine::Kind::Tunnel, window);
    if (size < 0) {
        return;
    }
    myLine->SetStopped(true);
    const VmSlowLine::Exchange put = myLine->Last("PUT ");
    QVERIFY(put.forwarded < put.requestBytes);
    const int bound = LineTime(size, VmWebDAVTools::kSlowBytesPerSecond);
    QTRY_VERIFY_WITH_TIMEOUT(!window || !window->IsOperationRunning(), bound + 20000);
    const qint64 failedAfter = myLine->Elapsed() - put.began;
    qInfo("%lld bytes: the save failed %.1f s after the upload began; messages: \"%s\"", size,
          double(failedAfter) / 1000, qPrintable(dialogs.Messages().join(u"\" \""_s)));
    QCOMPARE(dialogs.Messages(),
             (QStringList{VmWebDAV::GeneralProblemText(u"CPT"_s, 1), SaveToIDiskWindow::CopyFailedText()}));
    QVERIFY2(failedAfter >= bound - 1000 && failedAfter <= bound + 5000,
             qPrintable(QString::number(failedAfter)));
    QCOMPARE(DiskDocument(), kOldDocument);
}

// Stop pressed once the program has handed the whole document over to its system, then Quit: the program
// ends within the disk tools' bound, and once the line has carried all it will carry, the server has never
// got the upload whole, and the disk holds its old document and no hidden upload. The line would need several
// seconds more for the rest of the document.
void TestAppNetDiskSlowLine::stopAfterHandOverThenQuit() {
    VmScriptedDialogs dialogs;
    QPointer<SaveToIDiskWindow> window;
    const qint64 size = SaveHandedOver(kSlowDocument, kSlowLine, VmSlowLine::Kind::Line, window);
    if (size < 0) {
        return;
    }
    // The server has not taken it whole: the stop cuts it off.
    QVERIFY(myLine->WaitingAtClient("PUT ") > 0);
    dialogs.ScriptAnswer(VmDialogButton::Action);
    QTest::mouseClick(window->findChild<QPushButton*>(u"CancelButton"_s), Qt::LeftButton);
    QCOMPARE(dialogs.Messages(), QStringList{VmNetDiskWindow::StopSavingText()});
    QTRY_VERIFY(window.isNull());
    const qint64 stopped = myLine->Elapsed();

    // The program's own end, not the tests' recorder: Quit ends the event loop when the program ends.
    VmTerminator* recorder = VmTerminator::Replace(nullptr);
    QElapsedTimer clock;
    QObject steps;
    QTimer::singleShot(0, &steps, [&clock] {
        clock.start();
        MenuBar1::Instance()->Choose(u"FileQuit"_s);
    });
    // Should nothing end the loop, the test does.
    QTimer::singleShot(kStoppedWaitMs + 60000, &steps, [] { App::exit(99); });
    const int code = App::exec();
    const qint64 elapsed = clock.elapsed();
    VmTerminator::Replace(recorder);
    qInfo("Stop pressed %.1f s after the upload began; the program ended %.1f s after Quit",
          double(stopped - myLine->Last("PUT ").began) / 1000, double(elapsed) / 1000);
    QCOMPARE(code, 0);
    QVERIFY2(elapsed < kStoppedWaitMs, qPrintable(QString::number(elapsed)));
    // Whatever the line still carries reaches the server now.
    QTRY_VERIFY_WITH_TIMEOUT(myLine->OpenCount() == 0, LineTime(size, kSlowLine) + 20000);
    LogExchanges();
    // Cut off at the stop, the upload never reached the server whole, which never answered it.
    const VmSlowLine::Exchange put = myLine->Last("PUT ");
    QVERIFY2(put.status == 0 && put.forwarded < put.requestBytes,
             qPrintable(
                 u"%1 of %2 bytes, answered %3"_s.arg(put.forwarded).arg(put.requestBytes).arg(put.status)));
    QCOMPARE(HiddenUploads(), QStringList());
    QCOMPARE(DiskDocument(), kOldDocument);
    QCOMPARE(dialogs.Messages().size(), 1);
}

VM_APP_TEST_MAIN(TestAppNetDiskSlowLine)
#include "TestAppNetDiskSlowLine.moc"
