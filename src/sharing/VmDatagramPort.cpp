#include "sharing/VmDatagramPort.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>
#include <QVariant>

#include <algorithm>

VmDatagramPort::~VmDatagramPort() = default;

QString VmDatagramPort::LastErrorText() const {
    return QStringLiteral("error ") + QString::number(LastErrorCode());
}

bool VmDatagramPort::IsOwnAddress(const QString& address) const {
    const QHostAddress sender(address);
    if (sender.isNull())
        return false;
    // Interfaces that are down count too: their addresses are still this host's, and a cable pulled out is
    // when a datagram may not have gone out.
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& interface : interfaces) {
        const QList<QNetworkAddressEntry> entries = interface.addressEntries();
        if (std::any_of(entries.cbegin(), entries.cend(), [&sender](const QNetworkAddressEntry& entry) {
                return entry.ip().isEqual(sender, QHostAddress::ConvertV4MappedToIPv4);
            }))
            return true;
    }
    return false;
}

VmUdpDatagramPort::VmUdpDatagramPort(QObject* parent)
    : VmDatagramPort(parent)
    , mySocket(new QUdpSocket(this)) {
    connect(mySocket, &QUdpSocket::readyRead, this, &VmDatagramPort::DataAvailable);
}

VmUdpDatagramPort::~VmUdpDatagramPort() = default;

void VmUdpDatagramPort::Remember() {
    myLastError = mySocket->error() == QAbstractSocket::UnknownSocketError ? -1 : int(mySocket->error()) + 1;
    myLastErrorText = mySocket->errorString();
}

bool VmUdpDatagramPort::Bind(quint16 port) {
    // Test runs set this so that tests of other parts, which open collection windows and so join the group,
    // never send to the machine's own network; the sharing tests use namespaces of their own.
    if (qEnvironmentVariableIsSet("VORL_GROUP_OFF")) {
        myLastError = -1;
        myLastErrorText = QStringLiteral("the sharing group is switched off by VORL_GROUP_OFF");
        return false;
    }
    // Binding again (every local collection window that opens joins anew) keeps the socket that stands.
    if (IsConnected() && mySocket->localPort() == port) {
        myLastError = 0;
        return true;
    }
    mySocket->abort();
    if (!mySocket->bind(QHostAddress::AnyIPv4, port,
                        QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        Remember();
        return false;
    }
    myLastError = 0;
    return true;
}

bool VmUdpDatagramPort::IsConnected() const {
    return mySocket->state() == QAbstractSocket::BoundState;
}

bool VmUdpDatagramPort::JoinMulticastGroup(const QString& address) {
    const QHostAddress group(address);
    if (group.isNull() || !mySocket->joinMulticastGroup(group)) {
        Remember();
        return false;
    }
    myLastErrorText.clear();
    myLastError = 0;
    return true;
}

bool VmUdpDatagramPort::LeaveMulticastGroup(const QString& address) {
    const QHostAddress group(address);
    if (group.isNull() || !mySocket->leaveMulticastGroup(group)) {
        Remember();
        return false;
    }
    myLastError = 0;
    return true;
}

void VmUdpDatagramPort::SetSendToSelf(bool on) {
    mySocket->setSocketOption(QAbstractSocket::MulticastLoopbackOption, on ? 1 : 0);
}

bool VmUdpDatagramPort::SendToSelf() const {
    return mySocket->socketOption(QAbstractSocket::MulticastLoopbackOption).toInt() != 0;
}

void VmUdpDatagramPort::SetRouterHops(int hops) {
    mySocket->setSocketOption(QAbstractSocket::MulticastTtlOption, hops);
}

bool VmUdpDatagramPort::Write(const QString& address, const QByteArray& data) {
    const QHostAddress target(address);
    if (target.isNull()) {
        myLastError = -1;
        return false;
    }
    if (mySocket->writeDatagram(data, target, mySocket->localPort()) != data.size()) {
        Remember();
        return false;
    }
    return true;
}

bool VmUdpDatagramPort::HasPendingDatagrams() const {
    return mySocket->hasPendingDatagrams();
}

VmDatagram VmUdpDatagramPort::Read() {
    const QNetworkDatagram datagram = mySocket->receiveDatagram();
    QHostAddress sender = datagram.senderAddress();
    // A socket bound to any IPv4 address may still report the sender in its IPv4-mapped IPv6 form.
    bool isV4 = false;
    const quint32 v4 = sender.toIPv4Address(&isV4);
    if (isV4)
        sender = QHostAddress(v4);
    return {sender.toString(), datagram.data()};
}
