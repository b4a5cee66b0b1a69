#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

#include "sharing/VmDatagramPort.h"
#include "sharing/VmLogThrottle.h"

// Packets over a datagram port: each packet is a 4-byte big-endian total length (8 plus the payload), a
// 4-byte big-endian signed command and the payload. Datagrams are appended per sender and complete packets
// cut off the front, so a packet may span datagrams and a datagram may hold several packets. Sends go to a
// group name (hashed to a multicast address) or to one address, always at the bound port.
//
// Outside input is bounded: a declared length below 8 or above kMaxPacketLength drops that sender's bytes,
// and the bytes held per sender and in all, and the number of senders held, have ceilings, so a flood of
// garbage keeps memory flat; and one turn of the event loop reads and delivers for kTurnMs at most, so a
// flood never holds the window.
class EasyUDPSocket : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kHashBins = qint64(1) << 24;
    static constexpr qint32 kMaxPacketLength = 65535;
    static constexpr qsizetype kMaxBytesPerSender = 4 * 65536;
    static constexpr qsizetype kMaxBytesHeld = 4 * 1024 * 1024;
    static constexpr int kMaxSenders = 256;
    // The longest one turn of the event loop reads and delivers; the rest waits for the next turns.
    static constexpr qint64 kTurnMs = 10;

    // The port becomes the socket's own; without one the socket makes a UDP port of the system.
    explicit EasyUDPSocket(std::unique_ptr<VmDatagramPort> port = nullptr, QObject* parent = nullptr);
    ~EasyUDPSocket() override;

    // Binds the port, reporting a failure through Error; then switches multicast loop-back on and sets the
    // time-to-live to 255 in every case.
    void Bind(qint32 port);
    bool IsConnected() const;
    // Joins (leaves) the multicast address of the group; only while bound. Joining answers whether the
    // socket is in the group now.
    virtual bool Register(const QString& group);
    virtual void Unregister(const QString& group);
    bool IsJoined() const { return myJoined; }
    // Sends one packet; only while bound. False when the system refused the datagram (true while unbound:
    // nothing was to be sent).
    bool SendMessageToGroup(const QString& group, qint32 command, const QByteArray& data);
    bool SendMessageToIndividual(const QString& address, qint32 command, const QByteArray& data);

    static QByteArray CreatePacket(qint32 command, const QByteArray& data);
    // The multicast address of a group name: a dotted class-D address unchanged, any other name hashed
    // without regard to case.
    static QString HashGroupNameToIP(const QString& name);
    static bool IsClassDAddress(const QString& text);

    VmDatagramPort& Port() { return *myPort; }
    // Senders whose bytes are held (tests and the flood benchmark look at it).
    int HeldSenders() const { return int(mBuffers.size()); }
    qsizetype HeldBytes() const { return myHeldBytes; }

Q_SIGNALS:
    void Error(int code);
    // A complete packet that no layer above took for itself.
    void ReceivedMessage(const QString& sender, qint32 command, const QByteArray& data);

protected:
    // One complete packet, already cut from its sender's bytes. Raised as ReceivedMessage here.
    virtual void DeliverPacket(const QString& sender, qint32 command, const QByteArray& data);

private:
    struct Held {
        QByteArray bytes;
        qsizetype offset = 0; // bytes before it are consumed
        quint64 lastAppend = 0;
        qsizetype Size() const { return bytes.size() - offset; }
    };

    void DataAvailable();
    void Append(const QString& sender, const QByteArray& data);
    // Passes over the held bytes, one packet per sender and pass, until a pass delivers nothing.
    void ProcessBuffers();
    // Cuts one packet from the sender's bytes and delivers it; false when none is complete.
    bool TakeOne(const QString& sender);
    void Drop(const QString& sender, const char* why);
    // Drops the bytes of the sender that sent longest ago, other than `sender`; false when there is none.
    bool EvictOldestBesides(const QString& sender);
    void ForgetEmpty();

    std::unique_ptr<VmDatagramPort> myPort;
    QHash<QString, Held> mBuffers;
    QStringList myOrder; // senders in order of first arrival
    qsizetype myHeldBytes = 0;
    quint64 myAppendCount = 0;
    VmLogThrottle myDropLog;
    QDeadlineTimer myTurn{QDeadlineTimer::Forever};
    bool myProcessing = false;
    bool myContinuing = false;
    bool myJoined = false;
};

// Membership of one named group on top of the packets: announcing (-101), leaving (-102) and asking who is
// there (-100, answered by each member with -101 to the asker alone). Membership packets are handled here and
// never passed up. The member list holds the last kMaxMembers answers.
class AutoDiscovery : public EasyUDPSocket {
    Q_OBJECT
public:
    static constexpr qint32 kGroup_WhoIsThere = -100;
    static constexpr qint32 kGroup_MemberJoined = -101;
    static constexpr qint32 kGroup_MemberLeft = -102;
    static constexpr int kMaxMembers = 256;

    using EasyUDPSocket::EasyUDPSocket;
    // Leaves the group it registered last.
    ~AutoDiscovery() override;

    // Joins the group and announces this host to it.
    bool Register(const QString& group) override;
    // Announces the leave (not to this host itself), then leaves the group.
    void Unregister(const QString& group) override;
    // Empties the member list and asks the group who is there; the list fills as the answers arrive.
    void UpdateMemberList();
    const QStringList& GetMemberList() const { return mMembers; }
    const QString& GroupName() const { return mGroupName; }
    bool SendMessageToGroup(qint32 command, const QByteArray& data);
    using EasyUDPSocket::SendMessageToGroup;

Q_SIGNALS:
    void MemberJoined(const QString& sender);
    void MemberLeft(const QString& sender);

protected:
    void DeliverPacket(const QString& sender, qint32 command, const QByteArray& data) override;
    // The three events; each raises its signal here.
    virtual void Event_ReceivedMessage(const QString& sender, qint32 command, const QByteArray& data);
    virtual void Event_MemberJoined(const QString& sender);
    virtual void Event_MemberLeft(const QString& sender);

private:
    QStringList mMembers;
    QString mGroupName;
};

class VmSharingManager;

// The program's group socket: hands the three events to the sharing manager.
class VmAutoDiscovery final : public AutoDiscovery {
    Q_OBJECT
public:
    explicit VmAutoDiscovery(VmSharingManager* manager, std::unique_ptr<VmDatagramPort> port = nullptr);

protected:
    void Event_ReceivedMessage(const QString& sender, qint32 command, const QByteArray& data) override;
    void Event_MemberJoined(const QString& sender) override;
    void Event_MemberLeft(const QString& sender) override;

private:
    VmSharingManager* myManager;
};
