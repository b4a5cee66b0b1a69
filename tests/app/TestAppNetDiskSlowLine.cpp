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

// The save to the network disk over a slow upstream line, through the program's own save, against the tests'
// Apache behind a relay that carries the program's bytes at the line's speed (support/VmSlowLine.h). The
// system's socket buffers take megabytes of a document at once, so what the program has handed over is not
// what the server has: a save that moves at the line's pace, however long it takes, ends well, shows how much
// of the document the server has, and leaves no hidden upload; a line that stops fails the save once the
// slow-transfer span has passed since it stopped; a save stopped after the whole document was handed over
// leaves nothing on the disk, and Quit after it ends within the disk's bound. Each run takes a minute or two
// of the line's time, so each runs in a ctest of its own (tests/app/CMakeLists.txt).
class TestAppNetDiskSlowLine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void saveOverASlowLineEndsWell_data();
    void saveOverASlowLineEndsWell();
    void lineThatStopsFailsTheSave();
    // Quits the application: the last test.
    void stopAfterHandOverThenQuit();

private:
    static VmUrlManager* Store() { return App::Instance()->GetLocalURLManager(); }
    static void SetPreference(const QString& key, const QString& value) {
        App::Instance()->GetPreferences()->SetProperty(key, VmValue(value));
    }
    // The disk at the Apache behind a line of `bytesPerSecond`; its folder holds "Mine.tvr", an old document.
    void UseDiskBehindALine(qint64 bytesPerSecond);
    // Makes the current collection one whose document takes at least `bytes`, saved as the current document,
    // and answers the document's size.
    qint64 CollectionOfSize(qint64 bytes);
    SaveToIDiskWindow* StartSave();
    // Waits until the line has begun to carry the upload and answers it.
    VmSlowLine::Exchange WaitForTheUpload();
    // Waits until the program has handed the whole upload over to its system, and answers when that was.
    qint64 WaitUntilHandedOver();
    QDir DiskFolder() const { return QDir(myApache.DocumentRoot() + u"/alice/Vorl"_s); }
    QStringList HiddenUploads() const {
        return DiskFolder().entryList(QStringList{u".vorl-upload-*"_s}, QDir::Files | QDir::Hidden);
    }
    QByteArray DiskDocument() const;
    // What the save window tells of the transfer, in bytes: the first figure of "3.6 MB of 3.9 MB copied".
    static qint64 ShownCopied(const SaveToIDiskWindow* window);
    // Every exchange the line carried, for the record.
    void LogExchanges() const;

    VmApacheDav myApache;
    std::unique_ptr<VmSlowLine> myLine;
    std::unique_ptr<VmDiskPasswordAnswerer> myPasswords;
    QTemporaryDir myFolder;
};

namespace {

const QByteArray kOldDocument("the old document");

// What the line's far end may hold of an upload beyond what the server has read: the relay's socket buffer.
constexpr qint64 kLineBuffer = 512 * 1024;

// The documents and lines of the reports: 4 MB at 50 KB/s, 2.7 MB at 20 KB/s. The system's buffers take the
// whole of the second within seconds, and the line needs over two minutes for it.
constexpr qint64 kLargeDocument = 4126935;
constexpr qint64 kFastLine = 50 * 1024;
constexpr qint64 kSmallDocument = 2831156;
constexpr qint64 kSlowLine = 20 * 1024;

} // namespace

void TestAppNetDiskSlowLine::initTestCase() {
    QVERIFY2(myApache.Start(), qPrintable(myApache.Error()));
    QVERIFY(VmStartWithNetDisk(*App::Instance()));
}

void TestAppNetDiskSlowLine::init() {
    myPasswords = std::make_unique<VmDiskPasswordAnswerer>(VmApacheDav::Password());
}

void TestAppNetDiskSlowLine::cleanup() {
    delete SaveToIDiskWindow::Instance();
    myPasswords.reset();
    myLine.reset();
    DiskFolder().removeRecursively();
}

void TestAppNetDiskSlowLine::UseDiskBehindALine(qint64 bytesPerSecond) {
    myLine = std::make_unique<VmSlowLine>();
    QVERIFY(myLine->Start(myApache.Port(), bytesPerSecond));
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
        QTRY_VERIFY_WITH_TIMEOUT(myLine->Last("PUT ").requestBytes > 0, 60000);
    }();
    return myLine->Last("PUT ");
}

qint64 TestAppNetDiskSlowLine::WaitUntilHandedOver() {
    const qint64 whole = WaitForTheUpload().requestBytes;
    // Once seen, for good: the figure sums queues read one after the other while bytes move between them.
    bool handedOver = false;
    [&] {
        QTRY_VERIFY_WITH_TIMEOUT(handedOver = handedOver || myLine->HandedOver("PUT ") >= whole, 120000);
    }();
    const qint64 at = myLine->Elapsed();
    qInfo("the whole upload (%lld bytes) handed over at %.1f s; the server had %lld bytes of it", whole,
          double(at - myLine->Last("PUT ").began) / 1000, myLine->Last("PUT ").forwarded);
    return at;
}

QByteArray TestAppNetDiskSlowLine::DiskDocument() const {
    QFile file(DiskFolder().filePath(u"Mine.tvr"_s));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qint64 TestAppNetDiskSlowLine::ShownCopied(const SaveToIDiskWindow* window) {
    const QString text = window->findChild<QLabel*>(u"TransferText"_s)->text();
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
    QTest::newRow("4 MB at 50 KB/s") << kLargeDocument << kFastLine;
    QTest::newRow("2.7 MB at 20 KB/s") << kSmallDocument << kSlowLine;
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
    // Six seconds in, the system's buffers hold megabytes the server has not seen.
    QTest::qWait(int(std::max<qint64>(0, put.began + 6000 - myLine->Elapsed())));
    QVERIFY(window && window->IsOperationRunning());
    const qint64 shown = ShownCopied(window);
    const qint64 atServer = myLine->Last("PUT ").forwarded;
    qInfo("%lld bytes at %lld B/s: six seconds in, the window shows \"%s\" while the server has %lld bytes",
          size, bytesPerSecond, qPrintable(window->findChild<QLabel*>(u"TransferText"_s)->text()), atServer);
    // The line carries the rest at its pace; the program waits for it.
    const qint64 lineTime = size * 1000 / bytesPerSecond;
    QTRY_VERIFY_WITH_TIMEOUT(!window || !window->IsOperationRunning(), int(lineTime) + 60000);
    const qint64 ended = myLine->Elapsed() - put.began;
    qInfo("the save ended %.1f s after the upload began; messages: \"%s\"", double(ended) / 1000,
          qPrintable(dialogs.Messages().join(u"\" \""_s)));
    QTRY_VERIFY_WITH_TIMEOUT(myLine->OpenCount() == 0, int(lineTime) + 60000);
    LogExchanges();
    QCOMPARE(dialogs.Messages(), QStringList());
    QCOMPARE(HiddenUploads(), QStringList());
    QVERIFY2(shown <= atServer + kLineBuffer, qPrintable(QString::number(shown)));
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
// carrying after it), with the copy's messages; the old document stays, and once the line comes back no
// hidden upload is left.
void TestAppNetDiskSlowLine::lineThatStopsFailsTheSave() {
    UseDiskBehindALine(kFastLine);
    QVERIFY(CollectionOfSize(kLargeDocument) > 0);
    VmScriptedDialogs dialogs;
    QPointer<SaveToIDiskWindow> window = StartSave();
    WaitUntilHandedOver();
    if (QTest::currentTestFailed()) {
        return;
    }
    // The line goes on carrying for a while, then stops.
    QTest::qWait(15000);
    QVERIFY(window && window->IsOperationRunning());
    myLine->SetStopped(true);
    const qint64 stopped = myLine->Elapsed();
    qInfo("the line stopped %.1f s after the upload began, the server having %lld bytes",
          double(stopped - myLine->Last("PUT ").began) / 1000, myLine->Last("PUT ").forwarded);
    constexpr int kSpan = VmWebDAVTools::kSlowSeconds * 1000;
    QTRY_VERIFY_WITH_TIMEOUT(!window || !window->IsOperationRunning(), kSpan + 60000);
    const qint64 failedAfter = myLine->Elapsed() - stopped;
    qInfo("the save failed %.1f s after the line stopped; messages: \"%s\"", double(failedAfter) / 1000,
          qPrintable(dialogs.Messages().join(u"\" \""_s)));
    QCOMPARE(dialogs.Messages(),
             (QStringList{VmWebDAV::GeneralProblemText(u"CPT"_s, 1), SaveToIDiskWindow::CopyFailedText()}));
    QVERIFY2(failedAfter >= kSpan - 1000 && failedAfter <= kSpan + 15000,
             qPrintable(QString::number(failedAfter)));
    myLine->SetStopped(false);
    QTRY_VERIFY_WITH_TIMEOUT(myLine->OpenCount() == 0, 120000);
    LogExchanges();
    QCOMPARE(HiddenUploads(), QStringList());
    QCOMPARE(DiskDocument(), kOldDocument);
}

// Stop pressed once the program has handed the whole document over to its system, then Quit: the program
// ends within the disk's bound, and once the line has carried all it will carry, the disk holds its old
// document and no hidden upload. The line would need two minutes more for the rest of the document.
void TestAppNetDiskSlowLine::stopAfterHandOverThenQuit() {
    UseDiskBehindALine(kSlowLine);
    const qint64 size = CollectionOfSize(kSmallDocument);
    QVERIFY(size > 0);
    VmScriptedDialogs dialogs;
    QPointer<SaveToIDiskWindow> window = StartSave();
    WaitUntilHandedOver();
    if (QTest::currentTestFailed()) {
        return;
    }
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
    QTimer::singleShot((VmWebDAVTools::kStoppedWaitSeconds + 60) * 1000, &steps, [] { App::exit(99); });
    const int code = App::exec();
    const qint64 elapsed = clock.elapsed();
    VmTerminator::Replace(recorder);
    qInfo("Stop pressed %.1f s after the upload began; the program ended %.1f s after Quit",
          double(stopped - myLine->Last("PUT ").began) / 1000, double(elapsed) / 1000);
    QCOMPARE(code, 0);
    QVERIFY2(elapsed < VmWebDAVTools::kStoppedWaitSeconds * 1000, qPrintable(QString::number(elapsed)));
    // Whatever the line still carries reaches the server now.
    QTRY_VERIFY_WITH_TIMEOUT(myLine->OpenCount() == 0, int(size * 1000 / kSlowLine) + 60000);
    LogExchanges();
    QCOMPARE(HiddenUploads(), QStringList());
    QCOMPARE(DiskDocument(), kOldDocument);
    QCOMPARE(dialogs.Messages().size(), 1);
}

VM_APP_TEST_MAIN(TestAppNetDiskSlowLine)
#include "TestAppNetDiskSlowLine.moc"
