#include "platform/VmWindowActivation.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, quint16(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

xcb_connection_t* Connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// An EWMH request about the window, sent to the window manager through the root window.
void SendToWindowManager(xcb_connection_t* connection, QWidget* window, xcb_atom_t type,
                         std::initializer_list<quint32> data) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    // The window as it stands: the platform may have made it anew since the widget first learnt its id.
    event.window = xcb_window_t(window->windowHandle()->winId());
    event.type = type;
    std::copy(data.begin(), data.end(), event.data.data32);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
}

// The EWMH activation request with the source "pager" (2), which window managers carry out at once; a
// request with the source "application" (1) and an old time stamp only marks the window as wanting
// attention.
void RequestActivation(QWidget* window) {
    xcb_connection_t* connection = Connection();
    if (!connection || !window->windowHandle())
        return;
    const xcb_atom_t active = Atom(connection, "_NET_ACTIVE_WINDOW");
    if (active == XCB_ATOM_NONE)
        return;
    SendToWindowManager(connection, window, active, {2, XCB_CURRENT_TIME});
    xcb_flush(connection);
}

// Takes the window out of the windows kept above and puts it back, as the EWMH state requests do (0 removes,
// 1 adds a state): a window manager places a window that comes to be kept above at the top of those, above
// the windows it belongs with.
bool PlaceAnewAmongKeptAbove(QWidget* window) {
    xcb_connection_t* connection = Connection();
    if (!connection)
        return false;
    const xcb_atom_t state = Atom(connection, "_NET_WM_STATE");
    const xcb_atom_t above = Atom(connection, "_NET_WM_STATE_ABOVE");
    if (state == XCB_ATOM_NONE || above == XCB_ATOM_NONE)
        return false;
    SendToWindowManager(connection, window, state, {0, above, 0, 1});
    SendToWindowManager(connection, window, state, {1, above, 0, 1});
    xcb_flush(connection);
    return true;
}

} // namespace

void VmBringToFront(QWidget* window) {
    if (!window)
        return;
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    if (QGuiApplication::platformName() == u"xcb")
        RequestActivation(window);
}

void VmShowWithoutActivating(QWidget* window) {
    if (!window)
        return;
    if (!window->isVisible()) {
        // The platform reads the request from the native window once it exists, from the attribute before.
        const char* const property = "_q_showWithoutActivating";
        const bool had = window->testAttribute(Qt::WA_ShowWithoutActivating);
        window->setAttribute(Qt::WA_ShowWithoutActivating);
        if (QWindow* handle = window->windowHandle())
            handle->setProperty(property, true);
        window->show();
        window->setAttribute(Qt::WA_ShowWithoutActivating, had);
        if (QWindow* handle = window->windowHandle())
            handle->setProperty(property, had);
    }
    window->raise();
}

void VmRaiseAboveOthers(QWidget* window) {
    const QWindow* handle = window ? window->windowHandle() : nullptr;
    if (!handle || !window->isVisible())
        return;
    if (handle->flags().testFlag(Qt::WindowStaysOnTopHint) && PlaceAnewAmongKeptAbove(window))
        return;
    window->raise();
}
