#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

class VmSharingManager;

// One transfer connection, outgoing (a request this host makes) or accepted by the listener: frames are
// read from its input buffer and handed to the sharing manager with the connection, so an answer goes out
// where the request came in. An answer is written from memory shared with every other connection it goes
// to, a slice at a time as the peer takes it. A connection that waits the manager's idle time without a
// byte going either way is closed; a malformed frame closes it with a log line; a socket error closes it.
class VmTCPSocket : public QTcpSocket {
    Q_OBJECT
public:
    // Bytes of an answer handed to the socket at a time, and the longest frames are handed on in one turn of
    // the event loop.
    static constexpr qint64 kSendSlice = 64 * 1024;
    static constexpr qint64 kTurnMs = 10;
    static constexpr qint64 kReadSlice = 256 * 1024;

    VmTCPSocket(VmSharingManager* manager, bool outgoing, QObject* parent = nullptr);
    ~VmTCPSocket() override;

    bool IsOutgoing() const { return myOutgoing; }
    // Writes one frame; false when the socket refused the bytes.
    bool SendMessage(qint32 command, const QByteArray& payload);
    // Writes frames shared with other connections, as the peer reads them.
    void SendShared(const QByteArray& frames);
    // An answer is being written, or is being built for this connection.
    bool IsBusy() const;
    void SetWaiting(bool waiting);
    // Closes the connection and lets it go; the next event loop pass deletes it.
    void CloseConnection();
    bool IsClosed() const { return myClosed; }
    // The peer's dotted IPv4 address.
    QString PeerAddressText() const;
    const QByteArray& InBuffer() const { return myInBuffer; }
    // Milliseconds since a byte last went either way.
    qint64 IdleMs() const { return myLastActivity.elapsed(); }

private:
    void DataAvailable();
    void TakeFrames();
    void Pump();
    void Active();
    void SetHeld(qsizetype size);

    QPointer<VmSharingManager> myManager;
    bool myOutgoing;
    QByteArray myInBuffer;
    qsizetype myHeldReported = 0;
    QByteArray myShared;
    qsizetype mySent = 0;
    QTimer myIdle;
    QElapsedTimer myLastActivity;
    bool myReading = false;
    // Frames wait for a turn of the event loop already asked for.
    bool myContinuing = false;
    bool myWaiting = false;
    bool myClosed = false;
};

// The listener of a sharing host: hands each connection to the sharing manager, which decides whether it is
// kept.
class VmServerSocket : public QTcpServer {
    Q_OBJECT
public:
    explicit VmServerSocket(VmSharingManager* manager, QObject* parent = nullptr);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QPointer<VmSharingManager> myManager;
};
