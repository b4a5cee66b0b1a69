#include "app/VmServicesListener.h"

#include "app/VmQuickCaptureHost.h"
#include "model/VmMessageBox.h"

#include <QTimer>

VmServicesListener::VmServicesListener(QObject* parent)
    : QObject(parent)
    , myBus([this](const QString& text) { return ServicePerform(text); }) {}

VmServicesListener::~VmServicesListener() = default;

bool VmServicesListener::Listen(QDBusConnection connection) {
    return myBus.Listen(connection);
}

bool VmServicesListener::ServicePerform(const QString& text) {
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
