#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QUdpSocket;

// One datagram as it was read: the sender's dotted IPv4 address and the bytes.
struct VmDatagram {
    QString address;
    QByteArray data;
};

// The datagram socket under the sharing group: a UDP port bound on every IPv4 address, shared with other
// programs on the host, with multicast membership, loop-back and time-to-live. The program uses the Qt socket
// below; tests put a scripted port in its place to feed exact bytes and see exact writes.
class VmDatagramPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~VmDatagramPort() override;

    // Binds the port; true when bound. A failure leaves its code in LastErrorCode.
    virtual bool Bind(quint16 port) = 0;
    virtual bool IsConnected() const = 0;
    virtual int LastErrorCode() const = 0;
    // What the last failure was, for the log and the user.
    virtual QString LastErrorText() const;
    virtual bool JoinMulticastGroup(const QString& address) = 0;
    virtual bool LeaveMulticastGroup(const QString& address) = 0;
    // Multicast loop-back: the host receives its own group datagrams.
    virtual void SetSendToSelf(bool on) = 0;
    virtual bool SendToSelf() const = 0;
    virtual void SetRouterHops(int hops) = 0;
    // One datagram to the address at the bound port; false when the system refused it.
    virtual bool Write(const QString& address, const QByteArray& data) = 0;
    virtual bool HasPendingDatagrams() const = 0;
    virtual VmDatagram Read() = 0;
    // Whether a sender's address is one of this host's own: its own group datagrams come back from it.
    virtual bool IsOwnAddress(const QString& address) const;

Q_SIGNALS:
    void DataAvailable();
};

// The program's port: a QUdpSocket on QHostAddress::AnyIPv4, shared and reusable. It does not bind while
// the environment variable VORL_GROUP_OFF is set (the test runs set it).
class VmUdpDatagramPort final : public VmDatagramPort {
    Q_OBJECT
public:
    explicit VmUdpDatagramPort(QObject* parent = nullptr);
    ~VmUdpDatagramPort() override;

    bool Bind(quint16 port) override;
    bool IsConnected() const override;
    int LastErrorCode() const override { return myLastError; }
    QString LastErrorText() const override { return myLastErrorText; }
    bool JoinMulticastGroup(const QString& address) override;
    bool LeaveMulticastGroup(const QString& address) override;
    void SetSendToSelf(bool on) override;
    bool SendToSelf() const override;
    void SetRouterHops(int hops) override;
    bool Write(const QString& address, const QByteArray& data) override;
    bool HasPendingDatagrams() const override;
    VmDatagram Read() override;

private:
    void Remember();

    QUdpSocket* mySocket;
    int myLastError = 0;
    QString myLastErrorText;
};
