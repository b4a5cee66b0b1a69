#pragma once

#include <QByteArray>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

class VmSharingManager;

// One transfer connection, outgoing or accepted: frames are read from its input buffer and handed to the
// sharing manager with the connection, so an answer goes out where the request came in. A malformed frame
// closes the connection with one log line; any socket error closes it silently.
class VmTCPSocket : public QTcpSocket {
    Q_OBJECT
public:
    explicit VmTCPSocket(VmSharingManager* manager, QObject* parent = nullptr);
    ~VmTCPSocket() override;

    // Writes one frame; false when the socket refused the bytes.
    bool SendMessage(qint32 command, const QByteArray& payload);
    // Closes the connection and lets it go; the next event loop pass deletes it.
    void CloseConnection();
    // The peer's dotted IPv4 address.
    QString PeerAddressText() const;
    const QByteArray& InBuffer() const { return myInBuffer; }

private:
    void DataAvailable();

    QPointer<VmSharingManager> myManager;
    QByteArray myInBuffer;
    bool myReading = false;
};

// The listener of a sharing host: accepts at most kMaximumSocketsConnected connections at a time; further
// ones are closed as they come.
class VmServerSocket : public QTcpServer {
    Q_OBJECT
public:
    static constexpr int kMaximumSocketsConnected = 20;

    explicit VmServerSocket(VmSharingManager* manager, QObject* parent = nullptr);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QPointer<VmSharingManager> myManager;
    int myConnected = 0;
};
