#pragma once

#include <QObject>

#include <memory>

class VmGlobalHotKey;
class VmHotKeyListener;

// The global hot key Shift+Alt+Return: registered while the preference "Vorl_HotKeyEnabledState" is on, it
// brings the hot-key window up over whatever application is in front. The application object owns one
// and calls SwitchHotKeyState at start and after the preferences were saved.
class VmHotKeyControl : public QObject {
    Q_OBJECT
public:
    explicit VmHotKeyControl(QObject* parent = nullptr);
    ~VmHotKeyControl() override;

    // Registers or removes the hot key as the preference says; a failure is told to the user and leaves it
    // off, and the next call tries again.
    void SwitchHotKeyState();
    bool IsRegistered() const { return p != nullptr; }
    // Gives the hot key back for good, whatever the preference says: the program is ending, and a copy
    // started meanwhile registers it for itself.
    void LetGo();

    // Shows the hot-key window, creating it when none is open, in front and redrawn at once.
    void Event_HotKeyPressed();

private:
    // Present together exactly while the hot key is registered.
    std::unique_ptr<VmHotKeyListener> MyEvents1;
    std::unique_ptr<VmGlobalHotKey> p;
    bool myLetGo = false;
};
