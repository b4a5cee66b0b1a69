/*
 * Stands in for the dialog service while alive, putting back the replaced one on destruction;
 * every modal request is logged to myShown before it gets an answer.
 */
#include "support/VmScriptedDialogs.h"

VmScriptedDialogs::VmScriptedDialogs()
    : myPrevious(VmDialogService::Replace(this)) {}

VmScriptedDialogs::~VmScriptedDialogs() {
    VmDialogService::Replace(myPrevious);
}

void VmScriptedDialogs::ScriptAnswer(VmDialogButton button) {
    myAnswers.append(button);
}

int VmScriptedDialogs::CountWithMessage(const QString& message) const {
    int count = 0;
    for (const VmDialogRequest& request : myShown)
        count += request.message == message ? 1 : 0;
    return count;
}

QStringList VmScriptedDialogs::Messages() const {
    QStringList messages;
    for (const VmDialogRequest& request : myShown)
        messages.append(request.message);
    return messages;
}

VmDialogButton VmScriptedDialogs::ShowModal(const VmDialogRequest& request) {
    myShown.append(request);
    // Answers are used first in, first out; with none left the Action button is returned.
    return myAnswers.isEmpty() ? VmDialogButton::Action : myAnswers.takeFirst();
}
