/*
 * Carries length-prefixed packets over a datagram port and adds group membership on top. When the
 * port signals data, DataAvailable reads a bounded batch of datagrams into per-sender buffers
 * through Append. ProcessBuffers then cuts complete packets off those buffers in turn through
 * TakeOne and hands each to the virtual DeliverPacket. AutoDiscovery overrides DeliverPacket to
 * answer and record the three membership commands and passes every other command to its Event_
 * hooks; VmAutoDiscovery forwards those hooks to the sharing manager after raising the signals.
 * All steps share and keep consistent the buffers, the running byte total, the append counter and
 * the turn deadline.
 */
#include "sharing/EasyUDPSocket.h"

#include "sharing/VmDatagramPort.h"
#include "sharing/VmSharingManager.h"

#include <QPointer>
#include <QTimer>
#include <QtEndian>

namespace {

// Datagrams read in one go before the held bytes are processed; the socket signals again for the rest, so
// a flood never holds the event loop.
constexpr int kDatagramsPerEvent = 256;

// Reads the 4-byte big-endian field at bytes; callers check first that four bytes are there.
qint32 ReadInt32(const char* bytes) {
    return qFromBigEndian<qint32>(bytes);
}

} // namespace

EasyUDPSocket::EasyUDPSocket(std::unique_ptr<VmDatagramPort> port, QObject* parent)
    : QObject(parent)
    , myPort(port ? std::move(port) : std::make_unique<VmUdpDatagramPort>())
    , myDropLog(QStringLiteral("Vorl - sharing group: ")) {
    // The socket owns the port through myPort, so the port is taken from any Qt parent to keep
    // Qt's parent-child deletion from freeing it a second time.
    myPort->setParent(nullptr);
    connect(myPort.get(), &VmDatagramPort::DataAvailable, this, &EasyUDPSocket::DataAvailable);
}

EasyUDPSocket::~EasyUDPSocket() = default;

void EasyUDPSocket::Bind(qint32 port) {
    // A port number outside 0..65535 is reported as a failure without trying to bind; when the
    // port gives no error code, -1 is emitted instead.
    if (port < 0 || port > 65535 || !myPort->Bind(quint16(port))) {
        Q_EMIT Error(myPort->LastErrorCode() ? myPort->LastErrorCode() : -1);
    }
    myPort->SetSendToSelf(true);
    myPort->SetRouterHops(255);
}

bool EasyUDPSocket::IsConnected() const {
    return myPort->IsConnected();
}

bool EasyUDPSocket::Register(const QString& group) {
    if (!IsConnected())
        return false;
    // Joining again (every local collection window that opens joins anew) keeps the membership that stands.
    if (!myPort->JoinMulticastGroup(HashGroupNameToIP(group)) && !myJoined) {
        Q_EMIT Error(myPort->LastErrorCode());
        return false;
    }
    myJoined = true;
    return true;
}

void EasyUDPSocket::Unregister(const QString& group) {
    if (!IsConnected())
        return;
    // The flag is cleared before leaving, so a failed leave still counts as not joined.
    myJoined = false;
    if (!myPort->LeaveMulticastGroup(HashGroupNameToIP(group)))
        Q_EMIT Error(myPort->LastErrorCode());
}

bool EasyUDPSocket::SendMessageToGroup(const QString& group, qint32 command, const QByteArray& data) {
    if (!IsConnected())
        return true;
    return myPort->Write(HashGroupNameToIP(group), CreatePacket(command, data));
}

bool EasyUDPSocket::SendMessageToIndividual(const QString& address, qint32 command, const QByteArray& data) {
    if (!IsConnected())
        return true;
    return myPort->Write(address, CreatePacket(command, data));
}

QByteArray EasyUDPSocket::CreatePacket(qint32 command, const QByteArray& data) {
    // Example: command 5 with a 3-byte payload gives 11 bytes: the length 11, then 5, both
    // big-endian, then the payload.
    QByteArray packet(8 + data.size(), Qt::Uninitialized);
    qToBigEndian<qint32>(qint32(8 + data.size()), packet.data());
    qToBigEndian<qint32>(command, packet.data() + 4);
    if (!data.isEmpty())
        memcpy(packet.data() + 8, data.constData(), size_t(data.size()));
    return packet;
}

QString EasyUDPSocket::HashGroupNameToIP(const QString& name) {
    if (IsClassDAddress(name))
        return name;
    const QString lower = name.toLower();
    // Position 0 of the name is the empty point before its first character: it contributes nothing.
    qint32 h = 0;
    // h becomes h * 31 plus the code unit, wrapped to 32 bits through the unsigned casts; the
    // 64-bit intermediate keeps the multiply and add from overflowing a signed int.
    for (const QChar character : lower) {
        const qint64 next = (qint64(h) << 5) - qint64(h) + qint64(character.unicode());
        h = qint32(quint32(quint64(next)));
    }
    // The remainder keeps the sign of h, so a negative hash leaves its top byte all ones before
    // the bytes are mixed.
    h = qint32(h % kHashBins);
    const quint32 bits = quint32(h);
    const int b0 = int(bits & 0xff);
    const int b1 = int((bits >> 8) & 0xff);
    const int b2 = int((bits >> 16) & 0xff);
    const int b3 = int(bits >> 24);
    return QString::number(224 + (b3 + b1) % 16) + u'.' + QString::number((b2 + b1) % 256) + u'.' +
           QString::number((b0 + b1) % 256) + u'.' + QString::number((2 * b0) % 256);
}

bool EasyUDPSocket::IsClassDAddress(const QString& text) {
    int dots = 0;
    QString number;
    const auto valueOf = [](const QString& digits) {
        // Long digit runs stand for values far out of range; read only as far as that is certain.
        return digits.size() > 4 ? 100000 : digits.toInt();
    };
    for (const QChar character : text) {
        if (character == u'.') {
            const int value = valueOf(number);
            const bool fits = dots == 0 ? (value >= 224 && value <= 239) : value <= 255;
            if (!fits)
                return false;
            ++dots;
            number.clear();
        } else if (character >= u'0' && character <= u'9') {
            number.append(character);
        } else {
            return false;
        }
    }
    return dots == 3 && valueOf(number) <= 255;
}

void EasyUDPSocket::DataAvailable() {
    // Each batch starts a fresh deadline, which ProcessBuffers also checks, so reading and
    // delivering share one turn.
    myTurn = QDeadlineTimer(kTurnMs);
    int read = 0;
    while (read < kDatagramsPerEvent && !myTurn.hasExpired() && myPort->HasPendingDatagrams()) {
        const VmDatagram datagram = myPort->Read();
        ++read;
        // Empty datagrams have nothing to append and are skipped, but they still count toward the
        // batch.
        if (!datagram.data.isEmpty())
            Append(datagram.address, datagram.data);
    }
    ProcessBuffers();
}

void EasyUDPSocket::Append(const QString& sender, const QByteArray& data) {
    // A datagram larger than one sender may hold could never fit, so it is discarded without being
    // logged.
    if (data.size() > kMaxBytesPerSender)
        return;
    const auto heldOf = [this](const QString& from) {
        const auto found = mBuffers.constFind(from);
        return found == mBuffers.constEnd() ? qsizetype(0) : found->Size();
    };
    if (heldOf(sender) + data.size() > kMaxBytesPerSender) {
        // Complete packets go out first; what is left beyond the ceiling never was a packet of ours.
        ProcessBuffers();
        if (heldOf(sender) + data.size() > kMaxBytesPerSender) {
            Drop(sender, "holds more than a packet can be");
            return;
        }
    }
    // Every sender held has an incomplete packet once a read has been processed, so a newcomer beyond the
    // ceiling pushes out the one that sent longest ago.
    while (mBuffers.size() >= kMaxSenders && !mBuffers.contains(sender) && EvictOldestBesides(sender)) {
    }
    // Each successful eviction erases one other sender's entry, so both loops end; the sender's
    // own bytes are never pushed out for its own data.
    while (myHeldBytes + data.size() > kMaxBytesHeld && EvictOldestBesides(sender)) {
    }
    auto found = mBuffers.find(sender);
    if (found == mBuffers.end()) {
        found = mBuffers.insert(sender, Held());
        myOrder.append(sender);
    }
    Held& held = *found;
    // Consumed bytes at the front are discarded once they reach half the buffer, so the copy
    // happens rarely while the dead prefix stays bounded. Example: 8 of 12 bytes consumed removes
    // the 8; 4 of 12 does not.
    if (held.offset > 0 && held.offset >= held.bytes.size() / 2) {
        held.bytes.remove(0, held.offset);
        held.offset = 0;
    }
    held.bytes.append(data);
    // The counter orders senders by recency for EvictOldestBesides and tells ProcessBuffers that
    // new bytes arrived.
    held.lastAppend = ++myAppendCount;
    myHeldBytes += data.size();
}

void EasyUDPSocket::ProcessBuffers() {
    // A nested call (a handler that waits in an event loop) processes on its own; the outer passes then find
    // the bytes already consumed, as packets are cut before they are delivered.
    if (myProcessing)
        return;
    myProcessing = true;
    // A packet's handler may destroy the socket; the guard lets the loop stop without touching
    // freed members.
    QPointer<EasyUDPSocket> self(this);
    quint64 appendsSeen = myAppendCount;
    // Passes run over a copy of the senders, so additions and evictions during delivery do not
    // disturb the iteration; TakeOne finds a sender that is gone by then absent.
    QStringList active = myOrder;
    while (!active.isEmpty()) {
        QStringList delivered;
        // Taking one packet per sender per pass shares the turn: a sender with many queued packets
        // cannot keep the others waiting.
        for (const QString& sender : std::as_const(active)) {
            if (TakeOne(sender))
                delivered.append(sender);
            if (!self)
                return;
            // The turn's time is spent: the packets held go out in the turns that follow.
            if (myTurn.hasExpired()) {
                myProcessing = false;
                ForgetEmpty();
                // myContinuing keeps at most one continuation queued; it restarts the deadline and
                // carries on from whatever bytes are held then.
                if (!myContinuing) {
                    myContinuing = true;
                    QTimer::singleShot(0, this, [this] {
                        myContinuing = false;
                        myTurn = QDeadlineTimer(kTurnMs);
                        ProcessBuffers();
                    });
                }
                return;
            }
        }
        // Only senders that yielded a packet can have another one ready, so the next pass visits
        // just them.
        active = delivered;
        // Bytes appended meanwhile (by a handler's nested event loop) get their passes too.
        if (active.isEmpty() && appendsSeen != myAppendCount) {
            appendsSeen = myAppendCount;
            active = myOrder;
        }
    }
    myProcessing = false;
    ForgetEmpty();
}

bool EasyUDPSocket::TakeOne(const QString& sender) {
    const auto found = mBuffers.find(sender);
    if (found == mBuffers.end())
        return false;
    Held& held = *found;
    // With fewer than four bytes the length cannot be read yet, so the sender waits for more.
    if (held.Size() < 4)
        return false;
    const char* front = held.bytes.constData() + held.offset;
    const qint32 length = ReadInt32(front);
    // A length too short for the header or too long for any packet leaves the stream unframeable,
    // so all of that sender's bytes are dropped.
    if (length < 8 || length > kMaxPacketLength) {
        Drop(sender, "declares a packet length out of range");
        return false;
    }
    // Example: with 20 bytes held and a declared length of 11, an 11-byte packet with a 3-byte
    // payload is cut, and 9 bytes stay for the next pass.
    if (held.Size() < length)
        return false;
    const qint32 command = ReadInt32(front + 4);
    const QByteArray payload(front + 8, length - 8);
    held.offset += length;
    myHeldBytes -= length;
    // A fully consumed buffer is emptied in place, so its memory and offset reset; ForgetEmpty
    // removes the entry later.
    if (held.Size() == 0) {
        held.bytes.clear();
        held.offset = 0;
    }
    DeliverPacket(sender, command, payload);
    return true;
}

void EasyUDPSocket::Drop(const QString& sender, const char* why) {
    const auto found = mBuffers.find(sender);
    if (found == mBuffers.end())
        return;
    // The running total loses only the unconsumed bytes, because TakeOne already subtracted the
    // consumed ones.
    myHeldBytes -= found->Size();
    found->bytes.clear();
    found->offset = 0;
    myDropLog.Write(QStringLiteral("input from ") + sender + QStringLiteral(" dropped, it ") +
                    QString::fromLatin1(why));
    // While a pass runs, the emptied entry stays until the pass ends and ForgetEmpty runs there.
    if (!myProcessing)
        ForgetEmpty();
}

bool EasyUDPSocket::EvictOldestBesides(const QString& sender) {
    QString oldest;
    // Starts above any counter value, so the first other sender is taken.
    quint64 oldestAppend = ~quint64(0);
    for (auto it = mBuffers.cbegin(); it != mBuffers.cend(); ++it) {
        if (it.key() != sender && it->lastAppend < oldestAppend) {
            oldest = it.key();
            oldestAppend = it->lastAppend;
        }
    }
    // No sender other than `sender` is held, so there is nothing to evict.
    if (oldest.isNull())
        return false;
    Drop(oldest, "was pushed out by newer input");
    // Forget the entry even while processing, so the sender count falls.
    if (const auto found = mBuffers.find(oldest); found != mBuffers.end() && found->Size() == 0) {
        mBuffers.erase(found);
        myOrder.removeOne(oldest);
    }
    return true;
}

void EasyUDPSocket::ForgetEmpty() {
    // A sender without bytes held needs no entry: an absent buffer counts as empty.
    for (auto it = mBuffers.begin(); it != mBuffers.end();) {
        if (it->Size() == 0) {
            myOrder.removeOne(it.key());
            it = mBuffers.erase(it);
        } else {
            ++it;
        }
    }
}

void EasyUDPSocket::DeliverPacket(const QString& sender, qint32 command, const QByteArray& data) {
    Q_EMIT ReceivedMessage(sender, command, data);
}

// ---------------------------------------------------------------------------------------------------------

AutoDiscovery::~AutoDiscovery() {
    // Inside the destructor this call resolves to AutoDiscovery's own Unregister, not to any
    // override below it.
    Unregister(mGroupName);
}

bool AutoDiscovery::Register(const QString& group) {
    if (!IsConnected())
        return false;
    mGroupName = group;
    const bool joined = EasyUDPSocket::Register(group);
    // With loop-back switched on by Bind, the announcement can also reach this host, which then
    // lists itself like any other member.
    SendMessageToGroup(group, kGroup_MemberJoined, {});
    return joined;
}

void AutoDiscovery::Unregister(const QString& group) {
    if (!IsConnected())
        return;
    // Loop-back is switched off only for the leave packet, so this host does not report itself
    // leaving; it is then set back to what it was.
    const bool sendToSelf = Port().SendToSelf();
    Port().SetSendToSelf(false);
    SendMessageToGroup(group, kGroup_MemberLeft, {});
    Port().SetSendToSelf(sendToSelf);
    EasyUDPSocket::Unregister(group);
}

void AutoDiscovery::UpdateMemberList() {
    if (!IsConnected())
        return;
    // The list is rebuilt from the answers to this query, including this host's own while
    // loop-back is on.
    mMembers.clear();
    SendMessageToGroup(mGroupName, kGroup_WhoIsThere, {});
}

bool AutoDiscovery::SendMessageToGroup(qint32 command, const QByteArray& data) {
    return EasyUDPSocket::SendMessageToGroup(mGroupName, command, data);
}

void AutoDiscovery::DeliverPacket(const QString& sender, qint32 command, const QByteArray& data) {
    switch (command) {
    case kGroup_WhoIsThere:
        // The answer goes to the asker's address alone, not to the group, so one query brings one
        // reply per member.
        SendMessageToIndividual(sender, kGroup_MemberJoined, {});
        break;
    case kGroup_MemberJoined:
        // A flood of these must not grow the list without end; the oldest answers go first.
        if (mMembers.size() >= kMaxMembers)
            mMembers.removeFirst();
        // A member that announces again is appended again; the list does not merge repeats.
        mMembers.append(sender);
        Event_MemberJoined(sender);
        break;
    case kGroup_MemberLeft:
        Event_MemberLeft(sender);
        break;
    default:
        // Every command other than the three membership ones goes to the hook unchanged.
        Event_ReceivedMessage(sender, command, data);
        break;
    }
}

void AutoDiscovery::Event_ReceivedMessage(const QString& sender, qint32 command, const QByteArray& data) {
    Q_EMIT ReceivedMessage(sender, command, data);
}

void AutoDiscovery::Event_MemberJoined(const QString& sender) {
    Q_EMIT MemberJoined(sender);
}

void AutoDiscovery::Event_MemberLeft(const QString& sender) {
    Q_EMIT MemberLeft(sender);
}

// ---------------------------------------------------------------------------------------------------------

VmAutoDiscovery::VmAutoDiscovery(VmSharingManager* manager, std::unique_ptr<VmDatagramPort> port)
    : AutoDiscovery(std::move(port))
    , myManager(manager) {}

void VmAutoDiscovery::Event_ReceivedMessage(const QString& sender, qint32 command, const QByteArray& data) {
    // The base raises the signal first and the manager hears of it next, as in the two events
    // below; with no manager only the signal goes out.
    AutoDiscovery::Event_ReceivedMessage(sender, command, data);
    if (myManager)
        myManager->ReceivedControlMessage(sender, command, data);
}

void VmAutoDiscovery::Event_MemberJoined(const QString& sender) {
    AutoDiscovery::Event_MemberJoined(sender);
    if (myManager)
        myManager->MemberJoined(sender);
}

void VmAutoDiscovery::Event_MemberLeft(const QString& sender) {
    AutoDiscovery::Event_MemberLeft(sender);
    if (myManager)
        myManager->MemberLeft(sender);
}
