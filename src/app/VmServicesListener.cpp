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

void VmServicesListener::LetGo() {
    myBus.Close();
}

VmServicesBus::Answer VmServicesListener::ServicePerform(const QString& text) {
    if (text.trimmed().isEmpty() || !VmQuickCaptureHost::Current().IsCollectionWindowOpen()) {
        return VmServicesBus::Answer::NotTaken;
    }
    if (myWaiting.size() >= kMaximumWaiting) {
        return VmServicesBus::Answer::TooManyWaiting;
    }
    // The caller has its answer at once; the text is taken, and the message shown, from the event loop,
    // so that no message box waits inside the bus's delivery.
    myWaiting.append(text);
    if (!myPerforming) {
        QTimer::singleShot(0, this, &VmServicesListener::PerformWaiting);
    }
    return VmServicesBus::Answer::Taken;
}

void VmServicesListener::PerformWaiting() {
    if (myPerforming) {
        return;
    }
    myPerforming = true;
    while (!myWaiting.isEmpty()) {
        const QString text = myWaiting.takeFirst();
        VmQuickCaptureHost::Current().TakeDroppedText(text);
        VmShowMessageBox(QStringLiteral("Service performed!"));
    }
    myPerforming = false;
}
