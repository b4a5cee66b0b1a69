#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "sharing/VmTransferSpans.h"

class VmSharingManager;

// One transfer connection, outgoing (a request this host makes) or accepted by the listener: frames are
// read from its input buffer and handed to the sharing manager with the connection, so an answer goes out
// where the request came in. An answer is written from memory shared with every other connection it goes
// to, a slice at a time as the peer takes it. A connection that waits the manager's idle time without a
// byte going either way is closed; a malformed frame closes it with a log line; a socket error closes it.
//
// What the peer has taken is what the system has had acknowledged, not what was handed to the system: an
// answer handed over whole may still be on its way for seconds. While the manager says that places are
// wanted, a peer that takes its answer slower than the manager's floor, over the manager's pace window, is
// closed. How long it has held its place, and whether it is near the end of its answer at its recent pace,
// tell the manager whose place a newcomer that waited long may have.
class VmTCPSocket : public QTcpSocket {
    Q_OBJECT
public:
    // Bytes of an answer handed to the socket at a time, and the longest frames are handed on in one turn of
    // the event loop.
    static constexpr qint64 kSendSlice = 64 * 1024;
    static constexpr qint64 kTurnMs = 10;
    static constexpr qint64 kReadSlice = 256 * 1024;
    // The span over which a peer's recent pace is measured.
    static constexpr qint64 kRecentPaceMs = 5'000;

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
    bool IsWaiting() const { return myWaiting; }
    // An answer is on its way: this host still writes it, or the system holds bytes of it that the peer has
    // not taken yet.
    bool IsSending() const;
    // The peer sent bytes that wait to be read.
    bool HasUnread() const;
    // The peer has been handed an answer, and so has asked for one.
    bool HasBeenAnswered() const { return myWritten > 0; }
    // Milliseconds since the peer last took a byte of the answer under way (since the answer began, when it
    // has taken none).
    qint64 StalledMs();
    // Bytes of the answer under way that the peer has taken (0 with none under way).
    qint64 AnswerTaken();
    // Whether the peer, at the pace it has taken its answer over the last few seconds, takes the rest of it
    // within `withinMs`; false with no answer under way.
    bool NearTheEnd(qint64 withinMs);
    // Milliseconds since the connection was made: how long it has held its place.
    qint64 HeldMs() const { return myHeld.elapsed(); }
    // Closes the connection at once with a reset, throwing away whatever the system still holds for the
    // peer, and lets it go; the next event loop pass deletes it. For a peer that does not take what it gets.
    void CloseConnection();
    // Ends the connection the orderly way: the sending side is closed and the system delivers whatever it
    // still holds. A connection whose answer this host is still writing is closed as CloseConnection does.
    void FinishConnection();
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
    // Bytes the system holds for the peer, handed over and not yet acknowledged.
    qint64 SystemQueued() const;
    // Notes what the peer has taken since the last look; taking counts as activity.
    void NoteTaken();
    void CheckPace();
    // Closed on the idle time: a peer that has something on its way and took none of it is reset, one with
    // nothing on its way is finished.
    void IdleTimeout();
    void Release();

    QPointer<VmSharingManager> myManager;
    bool myOutgoing;
    // The manager's, fixed as the connection is made.
    VmTransferSpans mySpans;
    QByteArray myInBuffer;
    qsizetype myHeldReported = 0;
    QByteArray myShared;
    qsizetype mySent = 0;
    // Bytes handed to the socket in all, and of those the ones the peer is known to have taken.
    qint64 myWritten = 0;
    qint64 myTaken = 0;
    // What the peer had taken when the answer under way began, and that answer's size.
    qint64 myAnswerFrom = 0;
    qint64 myAnswerSize = 0;
    QTimer myIdle;
    QElapsedTimer myLastActivity;
    QElapsedTimer myLastTaken;
    QElapsedTimer myHeld;
    // While an answer is on its way: what the peer had taken at each look, the oldest first, as far back as
    // the pace window goes.
    struct PaceSample {
        qint64 at;
        qint64 taken;
    };
    QTimer myPace;
    QElapsedTimer myAnswerClock;
    QList<PaceSample> myPaceSamples;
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
