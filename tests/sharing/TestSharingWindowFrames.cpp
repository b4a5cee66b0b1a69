// The shares window and the chat window under a real window manager (openbox on a private X display): the
// windows ask for the minimise and zoom buttons, the frame offers them, and the window manager's minimise
// and zoom, as those buttons ask for them, take effect.

#include "VmTestSharingHost.h"
#include "sharing/ChatWindow.h"
#include "sharing/SharesWindow.h"
#include "support/VmFakeDatagramPort.h"
#include "support/VmTestPrograms.h"
#include "support/VmTestSupport.h"
#include "support/VmX11TestTools.h"

#include <QGuiApplication>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

using VmX11TestTools::Atom;
using VmX11TestTools::Connection;

// The window's X window as it stands: the platform may make it anew after the widget first learnt its id.
xcb_window_t NativeWindow(QWidget* window) {
    return xcb_window_t(window->windowHandle()->winId());
}

// A property of 32-bit values of the window.
QList<quint32> Property(QWidget* window, const char* name, xcb_atom_t type) {
    return VmX11TestTools::Words(NativeWindow(window), Atom(name), type);
}

// The actions the window manager allows on the window, as it announces them for its frame's buttons.
QList<quint32> AllowedActions(QWidget* window) {
    return Property(window, "_NET_WM_ALLOWED_ACTIONS", XCB_ATOM_ATOM);
}

// What the frame's buttons send the window manager: the ICCCM request to iconify, and the EWMH request to
// maximise in both directions.
void Ask(QWidget* window, const char* type, quint32 first, quint32 second = 0, quint32 third = 0) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = NativeWindow(window);
    event.type = Atom(type);
    event.data.data32[0] = first;
    event.data.data32[1] = second;
    event.data.data32[2] = third;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(Connection())).data;
    xcb_send_event(Connection(), 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(Connection());
}

} // namespace

class TestSharingWindowFrames : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void minimiseAndZoom_data();
    void minimiseAndZoom();

private:
    std::unique_ptr<VmURLSharing> myManager;
    std::unique_ptr<VmTestSharingHost> myHost;
};

void TestSharingWindowFrames::initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
    myManager = std::make_unique<VmURLSharing>(std::make_unique<VmFakeDatagramPort>());
    myHost = std::make_unique<VmTestSharingHost>(myManager.get());
}

void TestSharingWindowFrames::cleanupTestCase() {
    delete SharesWindow::Existing();
    delete ChatWindow::Existing();
    myHost.reset();
    myManager.reset();
}

void TestSharingWindowFrames::minimiseAndZoom_data() {
    QTest::addColumn<bool>("chat");
    QTest::newRow("Available Shares") << false;
    QTest::newRow("Vorl Chat") << true;
}

void TestSharingWindowFrames::minimiseAndZoom() {
    QFETCH(bool, chat);
    QWidget* window = chat ? static_cast<QWidget*>(ChatWindow::Instance()) : SharesWindow::Instance();
    QVERIFY(QTest::qWaitForWindowExposed(window, VmTestSupport::kWindowSystemWait));
    // What the window asks of any window manager: the functions and the frame's buttons to minimise and to
    // zoom (the Motif hints: functions in the second word, decorations in the third).
    const QList<quint32> hints = Property(window, "_MOTIF_WM_HINTS", Atom("_MOTIF_WM_HINTS"));
    QVERIFY(hints.size() >= 3);
    constexpr quint32 kMinimiseFunction = 0x08, kMaximiseFunction = 0x10;
    constexpr quint32 kMinimiseButton = 0x20, kMaximiseButton = 0x40;
    QCOMPARE(hints.at(1) & (kMinimiseFunction | kMaximiseFunction), kMinimiseFunction | kMaximiseFunction);
    QCOMPARE(hints.at(2) & (kMinimiseButton | kMaximiseButton), kMinimiseButton | kMaximiseButton);
    // The window manager announces what its frame offers once it has taken the window.
    QTRY_VERIFY_WITH_TIMEOUT(AllowedActions(window).contains(Atom("_NET_WM_ACTION_MINIMIZE")),
                             VmTestSupport::kWindowSystemWait);
    const QList<xcb_atom_t> actions = AllowedActions(window);
    QVERIFY(actions.contains(Atom("_NET_WM_ACTION_MAXIMIZE_HORZ")));
    QVERIFY(actions.contains(Atom("_NET_WM_ACTION_MAXIMIZE_VERT")));
    QVERIFY(actions.contains(Atom("_NET_WM_ACTION_CLOSE")));

    Ask(window, "_NET_WM_STATE", 1, Atom("_NET_WM_STATE_MAXIMIZED_HORZ"),
        Atom("_NET_WM_STATE_MAXIMIZED_VERT"));
    QTRY_VERIFY_WITH_TIMEOUT(window->isMaximized(), VmTestSupport::kWindowSystemWait);
    Ask(window, "WM_CHANGE_STATE", 3); // IconicState
    QTRY_VERIFY_WITH_TIMEOUT(window->isMinimized(), VmTestSupport::kWindowSystemWait);
    window->close();
}

VORL_TEST_MAIN(TestSharingWindowFrames)
#include "TestSharingWindowFrames.moc"
