#include "model/VmUrlManager.h"
#include "support/VmTestPrograms.h"
#include "support/VmTestSupport.h"
#include "support/VmX11TestTools.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The real program under a real window manager (openbox on a private display, with a private session bus),
// with the downloader and the drop box floating over the middle of the screen, where dialogs open. However a
// dialog comes (from another program while that one is active, from a menu of the program, or as the user
// comes back to the program), once it is up and has the keyboard the window manager stacks it above the
// floating windows: nothing of it is hidden.
class TestDialogsAboveFloaters : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void dialogStandsAboveTheFloatingWindows_data();
    void dialogStandsAboveTheFloatingWindows();

private:
    QTemporaryDir myRoot;
    QProcess myProgram;
    QProcess myOtherProgram;
    xcb_window_t myCollection = 0;
};

// The helpers' names are the folder's own: its sources are compiled in batches.
namespace AboveFloaters {

// What a loaded machine, and the sanitizer build, may take to start the program or show a window.
constexpr int kWait = 30000;

using VmX11TestTools::Atom;
using VmX11TestTools::Connection;
using VmX11TestTools::Property;
using VmX11TestTools::Root;
// The windows the window manager manages, as it stacks them: the bottom one first.
using VmX11TestTools::Stacking;

QList<quint32> Words(xcb_window_t window, const char* name, xcb_atom_t type) {
    return VmX11TestTools::Words(window, Atom(name), type);
}

QString Title(xcb_window_t window) {
    const QByteArray title = Property(window, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"));
    return title.isEmpty() ? QString::fromLatin1(Property(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING))
                           : QString::fromUtf8(title);
}

// The managed window whose title matches; 0 for none.
xcb_window_t Window(const QString& title) {
    const QRegularExpression wanted(title);
    const QList<xcb_window_t> windows = Stacking();
    for (xcb_window_t window : windows) {
        if (wanted.match(Title(window)).hasMatch())
            return window;
    }
    return 0;
}

xcb_window_t ActiveWindow() {
    return Words(Root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW).value(0);
}

bool KeptAbove(xcb_window_t window) {
    return Words(window, "_NET_WM_STATE", XCB_ATOM_ATOM).contains(Atom("_NET_WM_STATE_ABOVE"));
}

// The stacking as a reader of a failure wants it: titles, the top one first.
QString StackingText() {
    QStringList titles;
    const QList<xcb_window_t> windows = Stacking();
    for (xcb_window_t window : windows)
        titles.prepend(u'"' + Title(window) + u'"');
    return u"stacking from the top: "_s + titles.join(u", "_s);
}

bool XDo(const QStringList& arguments) {
    return VmX11TestTools::XDo(arguments, kWait);
}

// Keys typed into the window, brought to the front first as a click would.
bool KeysTo(xcb_window_t window, const QStringList& keys) {
    return window && XDo({u"windowactivate"_s, u"--sync"_s, QString::number(window)}) &&
           XDo(QStringList{u"key"_s, u"--delay"_s, u"50"_s} + keys);
}

// How the dialog comes up.
enum class Way { FileOpen, ServicesCall, SheetComingBack };

} // namespace AboveFloaters

using namespace AboveFloaters;

void TestDialogsAboveFloaters::initTestCase() {
    QVERIFY2(!qEnvironmentVariable("VORL_PROGRAM").isEmpty(), "VORL_PROGRAM names no program");
    QVERIFY2(
        QGuiApplication::platformName() == u"xcb"_s &&
            !qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").isEmpty(),
        "runs on a display of its own with a session bus of its own (run-with-openbox, dbus-run-session)");
    QVERIFY(myRoot.isValid());
    const QProcessEnvironment environment = VmTestSupport::PrivateFolders(myRoot.path());
    QVERIFY(!environment.isEmpty());
    // No assistant.
    QFile preferences(myRoot.filePath(u"config/Tovrin.plist"_s));
    QVERIFY(preferences.open(QIODevice::WriteOnly));
    preferences.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                      "<key>Tovrin_ShowAssistant</key><true/>\n</dict>\n</plist>\n");
    preferences.close();
    const QString document = myRoot.filePath(u"home/links.tvr"_s);
    VmUrlManager collection;
    collection.AppendUrl(u"http://first.example/"_s);
    QVERIFY(collection.SaveToFile(QFileInfo(document), true));
    // A document the program cannot read, for the alert that File > Open gives.
    QFile broken(myRoot.filePath(u"home/broken.tvr"_s));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("no collection");
    broken.close();

    myProgram.setProcessEnvironment(environment);
    myProgram.setProcessChannelMode(QProcess::ForwardedChannels);
    myProgram.start(qEnvironmentVariable("VORL_PROGRAM"), {document});
    QVERIFY(myProgram.waitForStarted());
    // The window of the document, which takes the place of the one shown while it loads.
    QVERIFY(QTest::qWaitFor([this] { return (myCollection = Window(u"^Collection.*links\\.tvr"_s)) != 0; },
                            kWait));
    // The downloader (Ctrl+2) and the drop box (Ctrl+3) float over the middle of the screen, where the alerts
    // open, the collection window under them.
    QVERIFY(KeysTo(myCollection, {u"ctrl+2"_s}));
    xcb_window_t downloader = 0;
    QVERIFY(QTest::qWaitFor([&downloader] { return (downloader = Window(u"^Downloader"_s)) != 0; }, kWait));
    QVERIFY(KeysTo(myCollection, {u"ctrl+3"_s}));
    xcb_window_t dropBox = 0;
    QVERIFY(QTest::qWaitFor([&dropBox] { return (dropBox = Window(u"^Drop URLs"_s)) != 0; }, kWait));
    QVERIFY(XDo({u"windowmove"_s, u"--sync"_s, QString::number(myCollection), u"40"_s, u"300"_s}));
    QVERIFY(XDo({u"windowmove"_s, u"--sync"_s, QString::number(downloader), u"400"_s, u"200"_s}));
    QVERIFY(XDo({u"windowmove"_s, u"--sync"_s, QString::number(dropBox), u"560"_s, u"330"_s}));

    // Another program, whose window the user clicks to work in it.
    myOtherProgram.setProcessChannelMode(QProcess::ForwardedChannels);
    myOtherProgram.start(u"xlogo"_s, {u"-geometry"_s, u"200x200+1040+560"_s});
    QVERIFY(myOtherProgram.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(Window(u"^xlogo$"_s) != 0, kWait);
}

void TestDialogsAboveFloaters::cleanupTestCase() {
    for (QProcess* program : {&myProgram, &myOtherProgram}) {
        if (program->state() != QProcess::NotRunning) {
            program->kill();
            program->waitForFinished();
        }
    }
}

// A row that failed leaves its dialogs up, which would hold up the program for the rows after it.
void TestDialogsAboveFloaters::cleanup() {
    for (const QString& title : {u"^Vorl$"_s, u"^Search Type$"_s, u"^Open$"_s}) {
        if (const xcb_window_t dialog = Window(title)) {
            KeysTo(dialog, {u"Escape"_s});
            QTRY_COMPARE_WITH_TIMEOUT(Window(title), xcb_window_t(0), kWait);
        }
    }
}

void TestDialogsAboveFloaters::dialogStandsAboveTheFloatingWindows_data() {
    QTest::addColumn<Way>("way");
    QTest::addColumn<QString>("title");
    // "Sorry, Vorl failed to load the file..."
    QTest::newRow("File > Open, the program active") << Way::FileOpen << u"^Vorl$"_s;
    // "Service performed!"
    QTest::newRow("a Services call, another program active") << Way::ServicesCall << u"^Vorl$"_s;
    // A dialog that belongs to the collection window, up as the user comes back from the other program.
    QTest::newRow("a sheet, the program coming back to it") << Way::SheetComingBack << u"^Search Type$"_s;
}

void TestDialogsAboveFloaters::dialogStandsAboveTheFloatingWindows() {
    QFETCH(Way, way);
    QFETCH(QString, title);
    // A click into the other program's window gives it the keyboard, as a user gives it.
    const auto turnToOtherProgram = [] {
        return XDo({u"mousemove"_s, u"1140"_s, u"660"_s, u"click"_s, u"1"_s}) &&
               QTest::qWaitFor([] { return ActiveWindow() == Window(u"^xlogo$"_s); }, kWait);
    };
    switch (way) {
    case Way::FileOpen: {
        QVERIFY(KeysTo(myCollection, {u"ctrl+o"_s}));
        xcb_window_t picker = 0;
        QVERIFY(QTest::qWaitFor(
            [&picker] { return (picker = Window(u"^Open$"_s)) != 0 && ActiveWindow() == picker; }, kWait));
        QVERIFY(XDo({u"type"_s, u"--delay"_s, u"20"_s, myRoot.filePath(u"home/broken.tvr"_s)}));
        QVERIFY(XDo({u"key"_s, u"Return"_s}));
        break;
    }
    case Way::ServicesCall: {
        QVERIFY(turnToOtherProgram());
        QDBusMessage call = QDBusMessage::createMethodCall(
            u"com.velmorat.Vorl"_s, u"/Services"_s, u"com.velmorat.Vorl.Services"_s, u"ServicePerform"_s);
        call << u"http://services.example/"_s;
        const QDBusMessage answer = QDBusConnection::sessionBus().call(call, QDBus::Block, kWait);
        QCOMPARE(answer.arguments().value(0).toBool(), true);
        break;
    }
    case Way::SheetComingBack: {
        // A click on the search type ("URL:", left of the search field at the window's bottom) opens its
        // chooser.
        QVERIFY(XDo({u"windowactivate"_s, u"--sync"_s, QString::number(myCollection)}));
        QVERIFY(XDo({u"mousemove"_s, u"--window"_s, QString::number(myCollection), u"240"_s, u"310"_s,
                     u"click"_s, u"1"_s}));
        xcb_window_t sheet = 0;
        QVERIFY(
            QTest::qWaitFor([&] { return (sheet = Window(title)) != 0 && ActiveWindow() == sheet; }, kWait));
        QVERIFY(turnToOtherProgram());
        QVERIFY(
            XDo({u"mousemove"_s, u"--window"_s, QString::number(sheet), u"4"_s, u"4"_s, u"click"_s, u"1"_s}));
        break;
    }
    }

    // The dialog is up and has the keyboard; the program has put its floating windows above the others
    // again, as it does when it becomes the active program, and the window manager has done all it was asked.
    xcb_window_t dialog = 0;
    const bool up = QTest::qWaitFor(
        [&] {
            return (dialog = Window(title)) != 0 && ActiveWindow() == dialog &&
                   KeptAbove(Window(u"^Downloader"_s));
        },
        kWait);
    QVERIFY2(up, qPrintable(u"no dialog "_s + title +
                            u" with the keyboard and the downloader kept above; the keyboard "_s +
                            u"is with \""_s + Title(ActiveWindow()) + u"\"; "_s + StackingText()));
    QVERIFY(VmX11TestTools::WindowManagerCaughtUp(kWait));
    const QList<xcb_window_t> stacking = Stacking();
    for (const QString& floating : {u"^Downloader"_s, u"^Drop URLs"_s}) {
        const xcb_window_t window = Window(floating);
        QVERIFY2(stacking.indexOf(dialog) > stacking.indexOf(window),
                 qPrintable(u"the dialog stands under \""_s + Title(window) + u"\"; "_s + StackingText()));
    }
}

VORL_TEST_MAIN(TestDialogsAboveFloaters)
#include "TestDialogsAboveFloaters.moc"
