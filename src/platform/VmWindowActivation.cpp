#include "platform/VmWindowActivation.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

// An atom no client has made names nothing a window manager supports, so it is not made here.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 1, quint16(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

xcb_window_t Root(xcb_connection_t* connection) {
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// The 32-bit values of a window's property (atoms, windows); empty where it has none of that type, or the
// window is gone (the error is taken here, not left to the platform, which would report it).
std::vector<quint32> Words(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name,
                           xcb_atom_t type) {
    const xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, window, name, type, 0, 1024);
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, &error);
    std::free(error);
    std::vector<quint32> words;
    if (reply && reply->format == 32) {
        const auto* first = static_cast<const quint32*>(xcb_get_property_value(reply));
        words.assign(first, first + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return words;
}

// Whether a window manager runs that carries out the requests naming the atoms: the window it names as its
// own names itself in turn (a window manager that has ended leaves its names on the root window, not its
// window), and it lists the atoms among those it supports.
bool WindowManagerSupports(xcb_connection_t* connection, std::initializer_list<xcb_atom_t> atoms) {
    const xcb_atom_t check = Atom(connection, "_NET_SUPPORTING_WM_CHECK");
    const xcb_atom_t supported = Atom(connection, "_NET_SUPPORTED");
    if (check == XCB_ATOM_NONE || supported == XCB_ATOM_NONE ||
        std::find(atoms.begin(), atoms.end(), xcb_atom_t(XCB_ATOM_NONE)) != atoms.end())
        return false;
    const xcb_window_t root = Root(connection);
    const std::vector<quint32> own = Words(connection, root, check, XCB_ATOM_WINDOW);
    if (own.empty() || Words(connection, own.front(), check, XCB_ATOM_WINDOW) != own)
        return false;
    const std::vector<quint32> names = Words(connection, root, supported, XCB_ATOM_ATOM);
    return std::all_of(atoms.begin(), atoms.end(), [&names](xcb_atom_t atom) {
        return std::find(names.begin(), names.end(), atom) != names.end();
    });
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
    xcb_send_event(connection, 0, Root(connection),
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
// the windows it belongs with. False, asking nothing, where no window manager keeps windows above: the
// request would go unanswered, and the window stays where it is.
bool PlaceAnewAmongKeptAbove(QWidget* window) {
    xcb_connection_t* connection = Connection();
    if (!connection)
        return false;
    const xcb_atom_t state = Atom(connection, "_NET_WM_STATE");
    const xcb_atom_t above = Atom(connection, "_NET_WM_STATE_ABOVE");
    if (!WindowManagerSupports(connection, {state, above}))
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
