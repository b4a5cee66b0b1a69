#include "platform/VmServicesBus.h"

#include <QDBusMessage>

namespace {
const QString kServiceName = QStringLiteral("com.velmorat.Vorl");
const QString kObjectPath = QStringLiteral("/Services");
} // namespace

VmServicesBus::VmServicesBus(Receiver receiver, QObject* parent)
    : QObject(parent)
    , myReceiver(std::move(receiver)) {}

VmServicesBus::~VmServicesBus() = default;

bool VmServicesBus::Listen(QDBusConnection connection) {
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
