#include "app/App.h"
#include "app/VmAppSubsystems.h"
#include "collection_window/VmWorkplace.h"
#include "core/VmLogManager.h"
#include "downloads/VmDownloadManager.h"
#include "model/VmPreferences.h"
#include "platform/VmWindowRegistry.h"
#include "support/VmAppTestMain.h"
#include "support/VmPlatformRecorders.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

using namespace Qt::Literals::StringLiterals;

// The allocator of this program: the system's, except that the test can make the next allocation of one size
// on the thread that starts the program fail, as an allocation fails when memory runs out.
namespace {

std::atomic<std::size_t> theFailingSize{0};
std::thread::id theFailingThread;

void* Allocate(std::size_t size) {
    std::size_t failing = size;
    if (size != 0 && std::this_thread::get_id() == theFailingThread &&
        theFailingSize.compare_exchange_strong(failing, 0)) {
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size != 0 ? size : 1)) {
        return memory;
    }
    throw std::bad_alloc();
}

void* AllocateOrNull(std::size_t size) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return AllocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return AllocateOrNull(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}

// A start in which one of the application's services cannot be made: the log (no memory for it), the download
// queue (likewise) or the preference store (a preferences folder that can be neither read nor made). The
// failure is reported once in the "Major Problem" window, the start goes on to the collection window, and
// what the service stands for is missing, or held in memory only, for the rest of the run.
class TestAppStartupFailure : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void reportedOnceAndTheStartGoesOn();
    void theReportComesFirst();
    void theServiceIsMissingAfterwards();

private:
    QString myService;
    QTemporaryDir myFolder;
    VmSystemLogCapture myLog;
};

void TestAppStartupFailure::initTestCase() {
    myService = qEnvironmentVariable("VORL_TEST_FAILING_SERVICE");
    QVERIFY(myService == u"LM"_s || myService == u"DM"_s || myService == u"PR"_s);
    App* app = App::Instance();
    // The program as a whole, so that a first start opens the assistant as well.
    VmInstallSubsystems(*app);
    if (myService == u"PR"_s) {
        // The preferences folder lies below a file, where no folder can be made, not even by root.
        QFile blocker(myFolder.filePath(u"a file"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(blocker.fileName() + u"/config"_s));
        QSignalSpy opened(app, &App::Opened);
        app->Start();
        QVERIFY(opened.wait(5000));
        return;
    }
    // The log manager is the first object the start makes, the download queue the second: arm the failure
    // for its size and run the Open event at once, as the event loop would run it.
    const std::size_t size = myService == u"LM"_s ? sizeof(VmLogManager) : sizeof(VmDownloadManager);
    QVERIFY(sizeof(VmLogManager) != sizeof(VmDownloadManager));
    theFailingThread = std::this_thread::get_id();
    theFailingSize = size;
    app->Event_Open();
    QCOMPARE(theFailingSize.load(), std::size_t(0));
    QVERIFY(app->IsOpenDone());
}

void TestAppStartupFailure::reportedOnceAndTheStartGoesOn() {
    const QString report = u"Failed to init the system ("_s + myService + u')';
    QStringList reports;
    for (const QString& line : myLog.Texts()) {
        if (line.startsWith(u"Vorl crashed : Failed to init"_s)) {
            reports.append(line);
        }
    }
    QCOMPARE(reports, QStringList{u"Vorl crashed : "_s + report});
    QWidget* problem = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == u"TraceWindow"_s && window->isVisible()) {
            problem = window;
        }
    }
    QVERIFY(problem);
    QCOMPARE(problem->findChild<QLabel*>(u"ReasonField"_s)->text(), report);
    // The start went on: the collection window is there, and the preferences answer with their defaults.
    VmWorkplace* collection = App::Instance()->ExistingDefaultWorkplace();
    QVERIFY(collection && collection->Window()->isVisible());
    QVERIFY(App::Instance()->GetPreferences());
    QCOMPARE(App::Instance()->GetPreferences()->GetProperty(u"Tovrin_BandWithSelectValue"_s).ToInteger(), 3);
}

// A first start opens the assistant too; the report shows in front of it, with the keyboard, so that the user
// reads it first: Return in it prepares the mail to the support.
void TestAppStartupFailure::theReportComesFirst() {
    QWidget* problem = nullptr;
    QWidget* assistant = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == u"TraceWindow"_s && window->isVisible()) {
            problem = window;
        } else if (window->objectName() == u"AssistWindow"_s && window->isVisible()) {
            assistant = window;
        }
    }
    QVERIFY(problem);
    QVERIFY(assistant);
    QTRY_COMPARE(QApplication::activeWindow(), problem);
    const QList<QWidget*> order = VmWindowRegistry::Instance().WindowsFrontToBack();
    QVERIFY(order.indexOf(problem) < order.indexOf(assistant));
    VmUrlOpenerRecorder opener;
    QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : problem;
    QCOMPARE(focused->window(), problem);
    QTest::keyClick(focused, Qt::Key_Return);
    QCOMPARE(opener.Opened().size(), 1);
    QCOMPARE(opener.Opened().first().scheme(), u"mailto"_s);
}

void TestAppStartupFailure::theServiceIsMissingAfterwards() {
    App* app = App::Instance();
    if (myService == u"LM"_s) {
        QVERIFY(!app->GetLogManager());
        // The log menu's switch finds no log to switch and does no harm.
        QVERIFY(!app->LoggingEnableLogging_Action());
        QVERIFY(!VmLogManager::Current().IsEnabled());
    } else if (myService == u"DM"_s) {
        // Asked for, the missing queue is reported again.
        myLog.Clear();
        QVERIFY(!app->GetDownloadManager());
        QVERIFY(myLog.Texts().contains(u"Vorl crashed : Explanation Location A/GDM"_s));
    } else {
        // Nothing was written, and a setting holds for the run all the same.
        QVERIFY(!QFileInfo::exists(VmPreferences::PreferenceFile().absolutePath()));
        app->GetPreferences()->SetProperty(u"Tovrin_SearchType"_s, VmValue(qint32(2)));
        QCOMPARE(app->GetPreferences()->GetProperty(u"Tovrin_SearchType"_s).ToInteger(), 2);
    }
}

VM_APP_TEST_MAIN(TestAppStartupFailure)
#include "TestAppStartupFailure.moc"
