#include "app/VmServicesListener.h"

#include "app/VmQuickCaptureHost.h"
#include "model/VmMessageBox.h"

#include <QDBusMessage>
#include <QTimer>

namespace {
const QString kServiceName = QStringLiteral("com.velmorat.Vorl");
const QString kObjectPath = QStringLiteral("/Services");
} // namespace

VmServicesListener::VmServicesListener(QObject* parent)
    : QObject(parent) {}

VmServicesListener::~VmServicesListener() = default;

bool VmServicesListener::Listen(QDBusConnection connection) {
    if (!connection.isConnected()) {
        return false;
    }
    if (!connection.registerObject(kObjectPath, this, QDBusConnection::ExportScriptableSlots)) {
        return false;
    }
    if (!connection.registerService(kServiceName)) {
        connection.unregisterObject(kObjectPath);
        return false;
    }
    return true;
}

bool VmServicesListener::ServicePerform(const QString& text) {
    if (text.size() > kMaximumText) {
        if (calledFromDBus()) {
            sendErrorReply(QDBusError::InvalidArgs,
                           QStringLiteral("The text is longer than %1 characters.").arg(kMaximumText));
        }
        return false;
    }
    VmQuickCaptureHost* host = VmQuickCaptureHost::Registered();
    if (text.trimmed().isEmpty() || !host || !host->IsCollectionWindowOpen()) {
        return false;
    }
    if (myWaiting.size() >= kMaximumWaiting) {
        if (calledFromDBus()) {
            sendErrorReply(QDBusError::LimitsExceeded,
                           QStringLiteral("Too many texts are waiting to be taken; try again later."));
        }
        return false;
    }
    // The caller has its answer at once; the text is taken, and the message shown, from the event loop,
    // so that no message box waits inside the bus's delivery.
    myWaiting.append(text);
    if (!myPerforming) {
        QTimer::singleShot(0, this, &VmServicesListener::PerformWaiting);
    }
    return true;
}

void VmServicesListener::PerformWaiting() {
    if (myPerforming) {
        return;
    }
    myPerforming = true;
    while (!myWaiting.isEmpty()) {
        const QString text = myWaiting.takeFirst();
        VmQuickCaptureHost* host = VmQuickCaptureHost::Registered();
        if (!host) {
            myWaiting.clear();
            break;
        }
        host->TakeDroppedText(text);
        VmShowMessageBox(QStringLiteral("Service performed!"));
    }
    myPerforming = false;
}
