#include "sharing/VmTCPSocket.h"

#include "sharing/VmFrameReader.h"
#include "sharing/VmSharingManager.h"

#include <QHostAddress>

#include <algorithm>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

VmTCPSocket::VmTCPSocket(VmSharingManager* manager, bool outgoing, QObject* parent)
    : QTcpSocket(parent)
    , myManager(manager)
    , myOutgoing(outgoing)
    , mySpans(manager ? manager->TransferSpans() : VmTransferSpans()) {
    myIdle.setSingleShot(true);
    myIdle.setInterval(mySpans.idleMs);
    // The socket takes from the system no more than a slice ahead of the reader, so a flood waits there.
    setReadBufferSize(kReadSlice);
    connect(this, &QTcpSocket::readyRead, this, &VmTCPSocket::DataAvailable);
    connect(this, &QIODevice::bytesWritten, this, [this] {
        NoteTaken();
        Pump();
    });
    const auto lost = [this](const QString& why) {
        if (myClosed)
            return;
        if (myManager)
            myManager->ConnectionFailed(this, why);
        CloseConnection();
    };
    connect(this, &QAbstractSocket::errorOccurred, this, [this, lost](QAbstractSocket::SocketError error) {
        lost(error == RemoteHostClosedError ? QString() : errorString());
    });
    connect(this, &QAbstractSocket::disconnected, this, [lost] { lost(QString()); });
    connect(&myIdle, &QTimer::timeout, this, &VmTCPSocket::IdleTimeout);
    connect(&myPace, &QTimer::timeout, this, &VmTCPSocket::CheckPace);
    // A request is a few bytes and an answer ends in a short frame: neither waits for an acknowledgement.
    connect(this, &QAbstractSocket::connected, this, [this] {
        setSocketOption(LowDelayOption, 1);
        Active();
    });
    myLastActivity.start();
    myLastTaken.start();
    myHeld.start();
    myIdle.start();
}

VmTCPSocket::~VmTCPSocket() {
    // The socket's own destructor reports the closing; nothing of this class may hear it any more.
    disconnect(this, &QAbstractSocket::disconnected, nullptr, nullptr);
    disconnect(this, &QAbstractSocket::errorOccurred, nullptr, nullptr);
    disconnect(this, &QIODevice::readyRead, nullptr, nullptr);
    disconnect(this, &QIODevice::bytesWritten, nullptr, nullptr);
}

bool VmTCPSocket::SendMessage(qint32 command, const QByteArray& payload) {
    // The head and the payload go out as they are; a collection's payload is not copied into a frame first.
    QByteArray head = QByteArray::number(command);
    head.append('@').append(QByteArray::number(payload.size())).append('=');
    const bool written = write(head) == head.size() && write(payload) == payload.size();
    if (written)
        myWritten += head.size() + payload.size();
    return written;
}

void VmTCPSocket::SendShared(const QByteArray& frames) {
    myWaiting = false;
    myShared = frames;
    mySent = 0;
    Active();
    myLastTaken.restart();
    // The pace is looked at some thirty times a window: often enough to see the answer move, seldom enough
    // to cost nothing.
    myAnswerClock.start();
    myAnswerFrom = myTaken;
    myAnswerSize = frames.size();
    myPaceSamples = {{0, myTaken}};
    myPace.start(mySpans.paceWindowMs / 30);
    Pump();
}

void VmTCPSocket::Pump() {
    // Only a slice at a time waits in the socket's own buffer: a peer that does not read holds no copy of
    // the answer, only the slice.
    while (!myShared.isNull() && mySent < myShared.size() && bytesToWrite() < kSendSlice) {
        const qint64 slice = std::min<qint64>(kSendSlice, myShared.size() - mySent);
        if (write(myShared.constData() + mySent, slice) != slice) {
            if (myManager)
                myManager->ConnectionFailed(this, errorString());
            CloseConnection();
            return;
        }
        mySent += slice;
        myWritten += slice;
    }
    if (!myShared.isNull() && mySent >= myShared.size()) {
        myShared = QByteArray();
        mySent = 0;
    }
}

bool VmTCPSocket::IsBusy() const {
    return myWaiting || !myShared.isNull() || bytesToWrite() > 0;
}

bool VmTCPSocket::IsSending() const {
    return !myShared.isNull() || bytesToWrite() > 0 || SystemQueued() > 0;
}

bool VmTCPSocket::HasUnread() const {
    if (bytesAvailable() > 0)
        return true;
    int unread = 0;
    return socketDescriptor() >= 0 && ::ioctl(int(socketDescriptor()), FIONREAD, &unread) == 0 && unread > 0;
}

qint64 VmTCPSocket::SystemQueued() const {
    int queued = 0;
    if (socketDescriptor() < 0 || ::ioctl(int(socketDescriptor()), SIOCOUTQ, &queued) != 0)
        return 0;
    return queued;
}

void VmTCPSocket::NoteTaken() {
    if (myClosed || socketDescriptor() < 0)
        return;
    const qint64 taken = myWritten - bytesToWrite() - SystemQueued();
    if (taken > myTaken) {
        myTaken = taken;
        myLastTaken.restart();
        Active();
    }
}

qint64 VmTCPSocket::StalledMs() {
    NoteTaken();
    return myLastTaken.elapsed();
}

qint64 VmTCPSocket::AnswerTaken() {
    NoteTaken();
    return IsSending() ? myTaken - myAnswerFrom : 0;
}

bool VmTCPSocket::NearTheEnd(qint64 withinMs) {
    NoteTaken();
    if (!IsSending())
        return false;
    const qint64 left = myAnswerSize - (myTaken - myAnswerFrom);
    if (left <= 0)
        return true;
    // Measured from the newest look at least the span old, or from the answer's start: a peer that took its
    // answer fast and has slowed down is as far from its end as its pace now says.
    const qint64 now = myAnswerClock.elapsed();
    PaceSample from{0, myAnswerFrom};
    for (const PaceSample& sample : std::as_const(myPaceSamples)) {
        if (sample.at > now - kRecentPaceMs)
            break;
        from = sample;
    }
    const qint64 taken = myTaken - from.taken;
    return taken > 0 && left * (now - from.at) <= withinMs * taken;
}

void VmTCPSocket::CheckPace() {
    if (myClosed)
        return;
    NoteTaken();
    if (!IsSending()) {
        myPace.stop();
        myPaceSamples.clear();
        return;
    }
    const qint64 window = mySpans.paceWindowMs;
    const qint64 now = myAnswerClock.elapsed();
    myPaceSamples.append({now, myTaken});
    // The newest look at least a window old stays, to measure from; older ones go.
    while (myPaceSamples.size() > 1 && myPaceSamples.at(1).at <= now - window)
        myPaceSamples.removeFirst();
    // What the system took in at the start (its buffers and the peer's) counts only in the first window.
    const PaceSample& from = myPaceSamples.constFirst();
    const qint64 span = now - from.at;
    if (span < window || (myTaken - from.taken) * 1000 >= VmSharingManager::kMinAnswerPace * span)
        return;
    // A slow peer costs others nothing while nobody wants its place: a peer on a slow link gets its answer.
    // The looks go on, so that the floor holds at once when a place is wanted.
    if (myManager && !myManager->PlacesWanted())
        return;
    if (myManager)
        myManager->ConnectionFailed(this, QStringLiteral("it took its answer slower than ") +
                                              QString::number(VmSharingManager::kMinAnswerPace / 1024) +
                                              QStringLiteral(" KiB/s"));
    CloseConnection();
}

void VmTCPSocket::IdleTimeout() {
    if (myClosed)
        return;
    // The system may have delivered bytes since the last look; that is the peer's doing.
    NoteTaken();
    if (myIdle.isActive())
        return;
    if (myManager)
        myManager->ConnectionFailed(this, QStringLiteral("nothing came or went for ") +
                                              QString::number(myIdle.interval() / 1000) +
                                              QStringLiteral(" s"));
    if (IsSending())
        CloseConnection();
    else
        FinishConnection();
}

void VmTCPSocket::SetWaiting(bool waiting) {
    // While this host builds the answer, the peer has nothing to wait for: the clock stops.
    myWaiting = waiting;
    if (waiting)
        myIdle.stop();
    else
        Active();
}

void VmTCPSocket::Active() {
    myLastActivity.restart();
    if (!myWaiting && !myClosed)
        myIdle.start();
}

void VmTCPSocket::CloseConnection() {
    if (myClosed)
        return;
    // Closed with a reset: bytes still queued for a peer that does not read would otherwise keep the
    // connection, and the system's memory, waiting for it.
    if (socketDescriptor() >= 0) {
        const linger reset{1, 0};
        ::setsockopt(int(socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    Release();
}

void VmTCPSocket::FinishConnection() {
    if (myClosed)
        return;
    // What this host has not handed to the system yet cannot go once the socket is closed.
    if (!myShared.isNull() || bytesToWrite() > 0) {
        CloseConnection();
        return;
    }
    if (const qintptr descriptor = socketDescriptor(); descriptor >= 0) {
        // Bytes of the peer's left unread make the system answer the close with a reset, and a reset throws
        // away what it has not delivered yet. A peer that keeps sending is not waited for.
        char unread[16 * 1024];
        for (int i = 0; i < 64 && ::recv(int(descriptor), unread, sizeof unread, MSG_DONTWAIT) > 0; ++i) {
        }
        ::shutdown(int(descriptor), SHUT_WR);
    }
    Release();
}

void VmTCPSocket::Release() {
    myClosed = true;
    myIdle.stop();
    myPace.stop();
    myPaceSamples.clear();
    myInBuffer = QByteArray();
    myShared = QByteArray();
    SetHeld(0);
    abort();
    deleteLater();
}

void VmTCPSocket::SetHeld(qsizetype size) {
    const qsizetype delta = size - myHeldReported;
    myHeldReported = size;
    if (delta != 0 && myManager)
        myManager->HeldBytesChanged(this, delta);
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
    if (myClosed)
        return;
    // Read straight behind what is held: a collection's megabytes are not copied once more on the way.
    const qint64 available = bytesAvailable();
    const qsizetype held = myInBuffer.size();
    myInBuffer.resize(held + available);
    const qint64 got = read(myInBuffer.data() + held, available);
    myInBuffer.resize(held + std::max<qint64>(got, 0));
    Active();
    // Bytes beyond the share of all connections close one of them, maybe this one.
    SetHeld(myInBuffer.size());
    if (!myContinuing)
        TakeFrames();
}

void VmTCPSocket::TakeFrames() {
    if (myClosed)
        return;
    // A handler that waits in an event loop meets this connection again: the outer reader goes on with the
    // buffer afterwards, and no frame is handed on twice, as each is cut before it is handed on.
    if (myReading)
        return;
    myReading = true;
    QPointer<VmTCPSocket> self(this);
    const QString address = PeerAddressText();
    // A flood of small frames is handed on for kTurnMs per turn of the event loop, so the window never
    // waits for all of them at once.
    QElapsedTimer turn;
    turn.start();
    while (!myClosed) {
        if (turn.elapsed() >= kTurnMs) {
            myContinuing = true;
            QTimer::singleShot(0, this, [this] {
                myContinuing = false;
                TakeFrames();
            });
            break;
        }
        VmFrameReader::Frame frame;
        const VmFrameReader::Status status = VmFrameReader::Take(myInBuffer, frame);
        if (status == VmFrameReader::Status::Incomplete) {
            // A frame of megabytes gets its room once, not grown (and copied) piece by piece. The room is
            // only address space until the bytes come: what a peer merely announces costs no memory, and
            // what it sends is bounded with the bytes of all connections.
            if (frame.frameSize > myInBuffer.capacity())
                myInBuffer.reserve(frame.frameSize);
            break;
        }
        if (status == VmFrameReader::Status::Malformed) {
            if (myManager && myOutgoing)
                myManager->ConnectionFailed(this, QStringLiteral("it sent a malformed frame"));
            else if (myManager)
                myManager->LogTransfer(QStringLiteral("malformed frame from ") + address +
                                       QStringLiteral(", connection closed"));
            CloseConnection();
            break;
        }
        SetHeld(myInBuffer.size());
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
    if (myManager)
        myManager->AcceptConnection(descriptor);
    else
        ::close(int(descriptor));
}
