/*
 * Shows the message through the current dialog service as a modal request with a single "OK"
 * action.
 */
#include "VmMessageBox.h"

#include "platform/VmDialogService.h"

void VmShowMessageBox(const QString& message) {
    VmDialogRequest request;
    request.message = message;
    request.actionCaption = QStringLiteral("OK");
    VmDialogService::Current().ShowModal(request);
}
