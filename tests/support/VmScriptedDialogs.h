#pragma once

#include "platform/VmDialogService.h"

#include <QList>
#include <QStringList>

// While alive, answers every modal message dialog from a script instead of showing it, and records each
// dialog's icon, texts and captions. With the script used up it presses the action button.
class VmScriptedDialogs final : public VmDialogService {
public:
    VmScriptedDialogs();
    ~VmScriptedDialogs() override;
    VmScriptedDialogs(const VmScriptedDialogs&) = delete;
    VmScriptedDialogs& operator=(const VmScriptedDialogs&) = delete;

    // The button pressed in the next dialog not yet answered.
    void ScriptAnswer(VmDialogButton button);

    const QList<VmDialogRequest>& Shown() const { return myShown; }
    // How many dialogs had exactly this message.
    int CountWithMessage(const QString& message) const;
    // The messages of the dialogs shown, in order.
    QStringList Messages() const;

    VmDialogButton ShowModal(const VmDialogRequest& request) override;

private:
    VmDialogService* myPrevious;
    QList<VmDialogButton> myAnswers;
    QList<VmDialogRequest> myShown;
};
