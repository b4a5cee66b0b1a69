#include "sharing/VmTCPSocket.h"

#include "platform/VmSystemLog.h"
#include "sharing/VmFrameReader.h"
#include "sharing/VmSharingManager.h"

#include <QHostAddress>

VmTCPSocket::VmTCPSocket(VmSharingManager* manager, QObject* parent)
    : QTcpSocket(parent)
    , myManager(manager) {
    connect(this, &QTcpSocket::readyRead, this, &VmTCPSocket::DataAvailable);
    connect(this, &QAbstractSocket::errorOccurred, this, [this] { CloseConnection(); });
    // A request is a few bytes and an answer ends in a short frame: neither waits for an acknowledgement.
    connect(this, &QAbstractSocket::connected, this, [this] { setSocketOption(LowDelayOption, 1); });
}

VmTCPSocket::~VmTCPSocket() {
    // The socket's own destructor reports the closing; nothing of this class may hear it any more.
    disconnect(this, &QAbstractSocket::disconnected, nullptr, nullptr);
    disconnect(this, &QAbstractSocket::errorOccurred, nullptr, nullptr);
    disconnect(this, &QIODevice::readyRead, nullptr, nullptr);
}

bool VmTCPSocket::SendMessage(qint32 command, const QByteArray& payload) {
    // The head and the payload go out as they are; a collection's payload is not copied into a frame first.
    QByteArray head = QByteArray::number(command);
    head.append('@').append(QByteArray::number(payload.size())).append('=');
    return write(head) == head.size() && write(payload) == payload.size();
}

void VmTCPSocket::CloseConnection() {
    myInBuffer.clear();
    abort();
    deleteLater();
}

QString VmTCPSocket::PeerAddressText() const {
    QHostAddress address = peerAddress();
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4)
        address = QHostAddress(v4);
    return address.toString();
}

void VmTCPSocket::DataAvailable() {
    myInBuffer.append(readAll());
    // A handler that waits in an event loop meets this connection again: the outer reader goes on with the
    // buffer afterwards, and no frame is handed on twice, as each is cut before it is handed on.
    if (myReading)
        return;
    myReading = true;
    QPointer<VmTCPSocket> self(this);
    const QString address = PeerAddressText();
    for (;;) {
        VmFrameReader::Frame frame;
        const VmFrameReader::Status status = VmFrameReader::Take(myInBuffer, frame);
        if (status == VmFrameReader::Status::Incomplete) {
            // A collection's frame is megabytes: its room is made once, not grown piece by piece.
            if (frame.frameSize > myInBuffer.capacity())
                myInBuffer.reserve(frame.frameSize);
            break;
        }
        if (status == VmFrameReader::Status::Malformed) {
            VmSystemLog::Write(VmSystemLog::kLevelError,
                               QStringLiteral("Vorl - collection transfer: malformed frame from ") + address +
                                   QStringLiteral(", connection closed"));
            CloseConnection();
            break;
        }
        if (myManager)
            myManager->ReceivedMessage(this, address, frame.command, std::move(frame.payload));
        if (!self)
            return;
    }
    myReading = false;
}

VmServerSocket::VmServerSocket(VmSharingManager* manager, QObject* parent)
    : QTcpServer(parent)
    , myManager(manager) {}

void VmServerSocket::incomingConnection(qintptr descriptor) {
    // Accepted connections belong to the manager, so an answer under way outlives a replaced listener.
    auto* connection = new VmTCPSocket(myManager, myManager.data());
    if (!connection->setSocketDescriptor(descriptor)) {
        connection->deleteLater();
        return;
    }
    connection->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (myConnected >= kMaximumSocketsConnected) {
        connection->CloseConnection();
        return;
    }
    ++myConnected;
    connect(connection, &QObject::destroyed, this, [this] { --myConnected; });
    connect(connection, &QAbstractSocket::disconnected, connection, &VmTCPSocket::CloseConnection);
}
