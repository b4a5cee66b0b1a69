#pragma once

#include <QString>

#include <functional>
#include <memory>

class QMessageBox;

enum class VmDialogIcon { None, Note, Question, Caution, Stop };

// The button that closed a dialog; None when it was closed another way.
enum class VmDialogButton { None, Action, Cancel, Alternate };

// One message dialog as the program asks for it. Texts are kept exactly as built; a button with an empty
// caption is not shown.
struct VmDialogRequest {
    VmDialogIcon icon = VmDialogIcon::None;
    QString message;
    QString explanation;
    QString actionCaption;
    QString cancelCaption;
    QString alternateCaption;
    // For a question that events may answer while it is up (the work asked about ends): called as the dialog
    // opens with what closes it, answered None. Calling that after the dialog has gone does nothing.
    std::function<void(std::function<void()> close)> onOpen;
};

// The one way the program shows a modal message dialog: QMessageBox in the program, a scripted recorder in
// tests (tests/support/VmScriptedDialogs.h), so no test ever waits on a real dialog.
class VmDialogService {
public:
    virtual ~VmDialogService();

    // Shows the dialog application-modally and answers the button the user pressed.
    virtual VmDialogButton ShowModal(const VmDialogRequest& request) = 0;

    static VmDialogService& Current();
    // nullptr restores the program's own service; answers the replacement it displaced.
    static VmDialogService* Replace(VmDialogService* replacement);
};

// The program's own service in two steps, so tests can look at the box without showing it: the box for a
// request (texts with line feeds for display, only the buttons that have captions), and the answer it gives
// once a button was pressed.
std::unique_ptr<QMessageBox> VmBuildMessageBox(const VmDialogRequest& request);
VmDialogButton VmPressedButton(const QMessageBox& box);
