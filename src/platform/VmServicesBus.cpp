#include "platform/VmServicesBus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace {
const QString kServiceName = QStringLiteral("com.velmorat.Vorl");
const QString kObjectPath = QStringLiteral("/Services");
} // namespace

VmServicesBus::VmServicesBus(Receiver receiver, QObject* parent)
    : QObject(parent)
    , myReceiver(std::move(receiver)) {}

VmServicesBus::~VmServicesBus() = default;

bool VmServicesBus::Listen(QDBusConnection connection) {
    if (myConnection || !connection.isConnected() || !connection.interface()) {
        return false;
    }
    if (!connection.registerObject(kObjectPath, this, QDBusConnection::ExportScriptableSlots)) {
        return false;
    }
    // In line behind a holder rather than turned away: the copy whose windows have closed may still hold the
    // name for a moment, and a name refused now would stay missing for this copy's whole run.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        connection.interface()->registerService(kServiceName, QDBusConnectionInterface::QueueService,
                                                QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() == QDBusConnectionInterface::ServiceNotRegistered) {
        connection.unregisterObject(kObjectPath);
        return false;
    }
    myConnection = connection;
    return true;
}

void VmServicesBus::Close() {
    if (!myConnection) {
        return;
    }
    // Given back while this program holds it, or taken out of the line it waits in; either way the bus passes
    // it to the next in line, and nothing this program does later can take it from that one.
    if (QDBusConnectionInterface* bus = myConnection->interface()) {
        bus->unregisterService(kServiceName);
    }
    myConnection->unregisterObject(kObjectPath);
    myConnection.reset();
}

bool VmServicesBus::ServicePerform(const QString& text) {
    if (text.size() > kMaximumText) {
        if (calledFromDBus()) {
            sendErrorReply(QDBusError::InvalidArgs,
                           QStringLiteral("The text is longer than %1 characters.").arg(kMaximumText));
        }
        return false;
    }
    const Answer answer = myReceiver ? myReceiver(text) : Answer::NotTaken;
    if (answer == Answer::TooManyWaiting && calledFromDBus()) {
        sendErrorReply(QDBusError::LimitsExceeded,
                       QStringLiteral("Too many texts are waiting to be taken; try again later."));
    }
    return answer == Answer::Taken;
}
