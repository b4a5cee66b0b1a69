/*
 * Registers or removes the global hot key as a stored preference says, and shows the hot-key
 * window when the key is pressed. SwitchHotKeyState creates a listener, connects its press signal
 * to Event_HotKeyPressed, then creates and registers the key. Any failing step shows a message and
 * drops both objects, so a later call starts over. LetGo sets a flag that makes every later switch
 * do nothing.
 */
#include "app/VmHotKeyControl.h"

#include "app/HotKeyWindow.h"
#include "core/VmPrefKeys.h"
#include "core/VmSettingsAccess.h"
#include "model/VmMessageBox.h"
#include "platform/VmHotKeySystem.h"

namespace {

const QString kHotKeyEnabledKey = VmPrefKey::kHotKeyEnabledState;

// The code appended at the end names the step that failed: (EV) for the listener, (CHK) for the
// key object.
QString LowLevelProblem(const QString& code) {
    return QStringLiteral("Vorl discovered a general technical low-level problem, although some Vorl "
                          "functionality might be reduced.\r\r"
                          "You might wish to report a problem report back to Velmorat.\r") +
           code;
}

const QString kRegistrationFailed =
    QStringLiteral("Vorl failed to register the global hotkey. Thus, the hotkey functionality isn't "
                   "available now.\r\r"
                   "This may be due to another application which uses the same hotkey or to a problem "
                   "related to your system. \r\r"
                   "It might be useful to contact Velmorat, if this problem persists.");

} // namespace

VmHotKeyControl::VmHotKeyControl(QObject* parent)
    : QObject(parent) {}

VmHotKeyControl::~VmHotKeyControl() = default;

void VmHotKeyControl::SwitchHotKeyState() {
    VmSettingsAccess& preferences = VmSettingsAccess::Current();
    // Nothing changes after LetGo or while there is no settings store, whatever the preference
    // holds.
    if (myLetGo || !preferences.HasStore()) {
        return;
    }
    // Read as the store reads a boolean: a stored boolean, or the text "true" in any case.
    const bool enabled = preferences.GetText(kHotKeyEnabledKey).compare(u"true", Qt::CaseInsensitive) == 0;
    if (!enabled) {
        if (p) {
            p->RemoveKey();
            p.reset();
            MyEvents1.reset();
        }
        return;
    }
    // When the key is already registered, a repeated call with the preference on keeps the
    // existing registration.
    if (MyEvents1 || p) {
        return;
    }
    VmHotKeySystem& system = VmHotKeySystem::Current();
    MyEvents1 = system.NewListener();
    if (!MyEvents1) {
        VmShowMessageBox(LowLevelProblem(QStringLiteral("(EV)")));
        return;
    }
    connect(MyEvents1.get(), &VmHotKeyListener::HotKeyPressed, this, &VmHotKeyControl::Event_HotKeyPressed);
    MyEvents1->Listen();
    p = system.NewHotKey();
    if (!p) {
        VmShowMessageBox(LowLevelProblem(QStringLiteral("(CHK)")));
        MyEvents1.reset();
        return;
    }
    p->AddKey(Qt::Key_Return, Qt::ShiftModifier | Qt::AltModifier);
    // A nonzero error from AddKey means registration failed, so both objects are dropped and
    // IsRegistered reports false.
    if (p->LastError() != 0) {
        VmShowMessageBox(kRegistrationFailed);
        p.reset();
        MyEvents1.reset();
    }
}

void VmHotKeyControl::LetGo() {
    myLetGo = true;
    if (p) {
        p->RemoveKey();
    }
    p.reset();
    MyEvents1.reset();
}

void VmHotKeyControl::Event_HotKeyPressed() {
    HotKeyWindow* window = HotKeyWindow::Instance();
    window->show();
    window->raise();
    window->activateWindow();
    window->repaint();
}
