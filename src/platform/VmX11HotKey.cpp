#include "platform/VmX11HotKey.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace {

// X keysyms of the keys a hot key may use (X11/keysymdef.h).
constexpr xcb_keysym_t kKeysymReturn = 0xff0d;
constexpr xcb_keysym_t kKeysymKeypadEnter = 0xff8d;
constexpr xcb_keysym_t kKeysymF1 = 0xffbe;

template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_connection_t* ApplicationConnection() {
    auto* application = qGuiApp;
    if (!application) {
        return nullptr;
    }
    auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

std::optional<xcb_keysym_t> KeysymOf(Qt::Key key) {
    switch (key) {
    case Qt::Key_Return:
        return kKeysymReturn;
    case Qt::Key_Enter:
        return kKeysymKeypadEnter;
    default:
        break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
        return kKeysymF1 + xcb_keysym_t(key - Qt::Key_F1);
    }
    // Latin letters, digits and the space bar: the keysym is the character, letters in lower case.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        return xcb_keysym_t('a' + (key - Qt::Key_A));
    }
    if (key == Qt::Key_Space || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
        return xcb_keysym_t(key);
    }
    return std::nullopt;
}

std::optional<xcb_keycode_t> KeycodeOf(xcb_connection_t* connection, xcb_keysym_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    ReplyPtr<xcb_get_keyboard_mapping_reply_t> mapping(
        xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, quint8(count)), nullptr),
        &std::free);
    if (!mapping) {
        return std::nullopt;
    }
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perKeycode = mapping->keysyms_per_keycode;
    for (int index = 0; index < count * perKeycode; ++index) {
        if (keysyms[index] == keysym) {
            return xcb_keycode_t(setup->min_keycode + index / perKeycode);
        }
    }
    return std::nullopt;
}

quint16 ModifierMask(Qt::KeyboardModifiers modifiers) {
    quint16 mask = 0;
    if (modifiers & Qt::ShiftModifier) {
        mask |= XCB_MOD_MASK_SHIFT;
    }
    if (modifiers & Qt::ControlModifier) {
        mask |= XCB_MOD_MASK_CONTROL;
    }
    if (modifiers & Qt::AltModifier) {
        mask |= XCB_MOD_MASK_1;
    }
    if (modifiers & Qt::MetaModifier) {
        mask |= XCB_MOD_MASK_4;
    }
    return mask;
}

xcb_window_t RootWindow(xcb_connection_t* connection) {
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

} // namespace

VmX11HotKeyListener::~VmX11HotKeyListener() {
    if (myListening && QCoreApplication::instance()) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

void VmX11HotKeyListener::Listen() {
    if (!myListening && QCoreApplication::instance()) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        myListening = true;
    }
}

bool VmX11HotKeyListener::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS) {
        return false;
    }
    // The program selects no key events on the root window, so a key press reported there comes from one
    // of its grabs.
    const auto* press = static_cast<const xcb_key_press_event_t*>(message);
    if (press->event != press->root) {
        return false;
    }
    Q_EMIT HotKeyPressed();
    return true;
}

VmX11GlobalHotKey::VmX11GlobalHotKey(xcb_connection_t* connection)
    : myConnection(connection) {}

xcb_connection_t* VmX11GlobalHotKey::Connection() const {
    return myConnection ? myConnection : ApplicationConnection();
}

VmX11GlobalHotKey::~VmX11GlobalHotKey() {
    Ungrab();
}

void VmX11GlobalHotKey::AddKey(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    Ungrab();
    xcb_connection_t* connection = Connection();
    if (!connection) {
        myLastError = kNoSystem;
        return;
    }
    const std::optional<xcb_keysym_t> keysym = KeysymOf(key);
    const std::optional<xcb_keycode_t> keycode = keysym ? KeycodeOf(connection, *keysym) : std::nullopt;
    if (!keycode) {
        myLastError = XCB_VALUE;
        return;
    }
    const xcb_window_t root = RootWindow(connection);
    const quint16 mask = ModifierMask(modifiers);
    // Caps Lock and Num Lock are modifiers to X: without a grab for each of their states the key would go
    // unheard while either is on.
    const quint16 lockStates[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
    xcb_void_cookie_t cookies[std::size(lockStates)];
    for (std::size_t index = 0; index < std::size(lockStates); ++index) {
        // owner_events off: the press reaches the root window also while one of our own windows has focus.
        cookies[index] = xcb_grab_key_checked(connection, 0, root, mask | lockStates[index], *keycode,
                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    }
    int error = 0;
    for (std::size_t index = 0; index < std::size(lockStates); ++index) {
        ReplyPtr<xcb_generic_error_t> failure(xcb_request_check(connection, cookies[index]), &std::free);
        if (failure) {
            error = error ? error : failure->error_code;
        } else {
            myGrabs.append({*keycode, quint16(mask | lockStates[index])});
        }
    }
    myLastError = error;
    if (error) {
        // All or nothing: a key that works only in some lock states would puzzle the user.
        Ungrab();
    }
}

void VmX11GlobalHotKey::RemoveKey() {
    Ungrab();
}

void VmX11GlobalHotKey::Ungrab() {
    xcb_connection_t* connection = myGrabs.isEmpty() ? nullptr : Connection();
    if (connection) {
        const xcb_window_t root = RootWindow(connection);
        QList<xcb_void_cookie_t> cookies;
        for (const Grab& grab : std::as_const(myGrabs)) {
            cookies.append(xcb_ungrab_key_checked(connection, grab.keycode, root, grab.modifiers));
        }
        // Waited for, not only sent: once this returns the key is free, for a program that starts right after
        // this one let go (a copy that starts while this one ends) as for this one's next grab.
        for (const xcb_void_cookie_t cookie : std::as_const(cookies)) {
            std::free(xcb_request_check(connection, cookie));
        }
    }
    myGrabs.clear();
}

std::unique_ptr<VmHotKeyListener> VmX11HotKeySystem::NewListener() {
    return std::make_unique<VmX11HotKeyListener>();
}

std::unique_ptr<VmGlobalHotKey> VmX11HotKeySystem::NewHotKey() {
    return std::make_unique<VmX11GlobalHotKey>();
}
