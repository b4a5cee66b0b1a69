#pragma once

#include <QObject>
#include <Qt>

#include <memory>

// Hears the global hot keys this program registered and reports each press on the event loop, whichever
// application is in front.
class VmHotKeyListener : public QObject {
    Q_OBJECT
public:
    // Starts delivering presses.
    virtual void Listen() = 0;

Q_SIGNALS:
    void HotKeyPressed();
};

// One key with modifiers held for this program across the whole desktop.
class VmGlobalHotKey {
public:
    virtual ~VmGlobalHotKey();

    // Asks the system for the key; LastError tells whether it was granted.
    virtual void AddKey(Qt::Key key, Qt::KeyboardModifiers modifiers) = 0;
    // Gives a granted key back; does nothing when none is held.
    virtual void RemoveKey() = 0;
    // 0 after a granted AddKey; otherwise the system's reason (kNoSystem where no desktop offers hot keys).
    virtual int LastError() const = 0;

    static constexpr int kNoSystem = -1;
};

// Where hot keys come from: the X server in the program (platform/VmX11HotKey.h), a fake in tests. Either
// factory may answer nullptr when it cannot make its object.
class VmHotKeySystem {
public:
    virtual ~VmHotKeySystem();

    virtual std::unique_ptr<VmHotKeyListener> NewListener() = 0;
    virtual std::unique_ptr<VmGlobalHotKey> NewHotKey() = 0;

    static VmHotKeySystem& Current();
    // nullptr restores the program's own system; answers the replacement it displaced.
    static VmHotKeySystem* Replace(VmHotKeySystem* replacement);
};
