#pragma once

#include "platform/VmHotKeySystem.h"

#include <QAbstractNativeEventFilter>
#include <QList>

// Global hot keys on X11: a passive key grab on the root window (once per combination of the Caps Lock and
// Num Lock states, which X counts as modifiers), heard through a native event filter. Without an X11
// connection (Wayland, offscreen, no display) every AddKey fails with kNoSystem.
class VmX11HotKeyListener final : public VmHotKeyListener, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    ~VmX11HotKeyListener() override;
    void Listen() override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    bool myListening = false;
};

struct xcb_connection_t;

class VmX11GlobalHotKey final : public VmGlobalHotKey {
public:
    // Grabs through the given connection, or through the application's own when none is given.
    explicit VmX11GlobalHotKey(xcb_connection_t* connection = nullptr);
    ~VmX11GlobalHotKey() override;
    void AddKey(Qt::Key key, Qt::KeyboardModifiers modifiers) override;
    void RemoveKey() override;
    int LastError() const override { return myLastError; }

private:
    struct Grab {
        quint8 keycode;
        quint16 modifiers;
    };
    void Ungrab();
    xcb_connection_t* Connection() const;

    xcb_connection_t* myConnection;
    QList<Grab> myGrabs;
    int myLastError = 0;
};

class VmX11HotKeySystem final : public VmHotKeySystem {
public:
    std::unique_ptr<VmHotKeyListener> NewListener() override;
    std::unique_ptr<VmGlobalHotKey> NewHotKey() override;
};
