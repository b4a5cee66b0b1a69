/*
 * Works with the X server through the application's own xcb connection. Atoms are interned and
 * properties are read as raw bytes or 32-bit words; from these, the running window manager and the
 * window stacking order are found. WindowManagerCaughtUp makes a probe window and waits for the
 * window manager to answer a frame-extents request on it. XDo runs xdotool as a child process with
 * a time limit. Every function except XDo uses Connection, which is nullptr on any platform but
 * xcb.
 */
#include "support/VmX11TestTools.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTest>

#include <cstdlib>
#include <cstring>

namespace VmX11TestTools {

xcb_connection_t* Connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // nativeInterface gives null on any platform but xcb, so the caller gets nullptr there.
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t Root() {
    // Uses the root window of the first screen the setup lists.
    return xcb_setup_roots_iterator(xcb_get_setup(Connection())).data->root;
}

xcb_atom_t Atom(const char* name) {
    // only_if_exists 0 asks the server to create the atom when it has none by that name.
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(Connection(), 0, quint16(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(Connection(), cookie, nullptr);
    // A failed request gives XCB_ATOM_NONE. The reply is released with free(), as xcb replies are.
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

QByteArray Property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
    // Asks from offset 0 for at most 4096 32-bit units (16 KiB); a longer value is cut there.
    const xcb_get_property_cookie_t cookie = xcb_get_property(Connection(), 0, window, name, type, 0, 4096);
    // A window gone has no properties: the error is taken here, not reported by the platform.
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(Connection(), cookie, &error);
    std::free(error);
    QByteArray value;
    // No reply gives an empty value, and so does a type mismatch, since the value length is then
    // 0.
    if (reply) {
        value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    }
    std::free(reply);
    return value;
}

QList<quint32> Words(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
    const QByteArray bytes = Property(window, name, type);
    // A 12-byte value gives three words; trailing bytes that do not fill a word are dropped.
    const auto* words = reinterpret_cast<const quint32*>(bytes.constData());
    return QList<quint32>(words, words + bytes.size() / 4);
}

xcb_window_t WindowManager() {
    const xcb_atom_t check = Atom("_NET_SUPPORTING_WM_CHECK");
    const QList<quint32> own = Words(Root(), check, XCB_ATOM_WINDOW);
    // The root names a window, and that window must name itself through the same property. A root
    // value left pointing anywhere else gives 0.
    return !own.isEmpty() && Words(own.first(), check, XCB_ATOM_WINDOW) == own ? own.first() : 0;
}

QList<xcb_window_t> Stacking() {
    const QList<quint32> managed = Words(Root(), Atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    // The root's managed list counts only while a window manager runs. Otherwise the root's
    // children from query_tree are used, which X lists bottom first.
    if (WindowManager() && !managed.isEmpty())
        return managed;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(Connection(), xcb_query_tree(Connection(), Root()), nullptr);
    QList<xcb_window_t> children;
    if (tree) {
        const xcb_window_t* first = xcb_query_tree_children(tree);
        children = QList<xcb_window_t>(first, first + xcb_query_tree_children_length(tree));
    }
    std::free(tree);
    return children;
}

// A window manager answers a request for the frame a new window would get by setting that window's property,
// once it has handled what came before; the display has handled what came before once it answers at all.
bool WindowManagerCaughtUp(int waitMs) {
    xcb_connection_t* connection = Connection();
    if (!WindowManager()) {
        // With no window manager, a GetInputFocus round trip returns only after the server has
        // handled every earlier request.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        return true;
    }
    // The probe is 10x10 and is never mapped, so it never shows on the screen.
    const xcb_window_t probe = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, Root(), 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = probe;
    event.type = Atom("_NET_REQUEST_FRAME_EXTENTS");
    // Sent to the root with the substructure masks, as EWMH requests are, so the client that
    // selects redirect on the root receives it.
    xcb_send_event(connection, 0, Root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    // The flush puts the request on the wire before polling. The poll then re-reads the probe's
    // _NET_FRAME_EXTENTS until it is non-empty or waitMs passes.
    xcb_flush(connection);
    const bool answered = QTest::qWaitFor(
        [probe] { return !Property(probe, Atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL).isEmpty(); },
        waitMs);
    // The probe is destroyed whether or not the answer came.
    xcb_destroy_window(connection, probe);
    xcb_flush(connection);
    return answered;
}

bool XDo(const QStringList& arguments, int waitMs) {
    QProcess xdotool;
    xdotool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    xdotool.start(QStringLiteral("xdotool"), arguments);
    // On timeout the child is killed and waited for before returning false. Success needs both a
    // normal exit and exit code 0.
    if (!xdotool.waitForFinished(waitMs)) {
        xdotool.kill();
        xdotool.waitForFinished();
        return false;
    }
    return xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

} // namespace VmX11TestTools
