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
    // The caller has its answer at once; the text is taken, and the message shown, from the event loop,
    // so that no message box waits inside the bus's delivery.
    QTimer::singleShot(0, this, [this, text] { PerformLater(text); });
    return true;
}

void VmServicesListener::PerformLater(const QString& text) {
    VmQuickCaptureHost* host = VmQuickCaptureHost::Registered();
    if (!host) {
        return;
    }
    host->TakeDroppedText(text);
    VmShowMessageBox(QStringLiteral("Service performed!"));
}
