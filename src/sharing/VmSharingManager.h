#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "sharing/VmDatagramPort.h"
#include "sharing/VmLogThrottle.h"
#include "sharing/VmTransferSettings.h"

class ActionDelegate;
class QTimer;
class VmAutoDiscovery;
class VmServerSocket;
class VmShareAnswer;
class VmTCPSocket;

// The sharing of collections on the local network: membership of the group "Tovrin", the list of hosts that
// share (address "/" share name), this host's own sharing, the group chat, the notification registry that
// carries these events to windows, and the TCP transfer of a collection. Payloads travel as Base64 text.
//
// What a peer sends is bounded before it reaches a list, a box or memory: at most kMaxMembers members and
// kMaxShares shares (the oldest go), share names of kMaxShareName characters, peers' texts in notices cut
// to kNoticeCharacters, at most one notice box per peer a minute and a few log lines a minute. Failures never
// end the program: a failed send is logged and shown, and every notice is shown from the event loop, never
// from inside a socket handler.
class VmSharingManager : public QObject {
    Q_OBJECT
public:
    // Control messages of the group.
    static constexpr qint32 kControl_ShareAnnounce = 1;
    static constexpr qint32 kControl_ShareQuery = 2;
    static constexpr qint32 kControl_ChatText = 5;
    static constexpr qint32 kControl_ShareWithdraw = 6;
    static constexpr qint32 kControl_ChatOpened = 8;
    static constexpr qint32 kControl_ChatClosed = 9;
    static constexpr qint32 kControl_ShareReply = 10;
    // Transfer messages.
    static constexpr qint32 kTransfer_Request = 100;
    static constexpr qint32 kTransfer_Categories = 101;
    static constexpr qint32 kTransfer_URLs = 102;
    static constexpr quint16 kTransferPort = VmTransferSettings().port;

    static constexpr int kMaxMembers = 256;
    static constexpr int kMaxShares = 256;
    static constexpr int kMaxShareName = 255;
    static constexpr int kNoticeCharacters = 200;
    static constexpr qint64 kNoticeIntervalMs = 60'000;
    // The largest UDP datagram over IPv4, and so the largest group packet that can be sent.
    static constexpr qsizetype kMaxDatagram = 65507;
    // Transfer connections: how many at once and from one address, how long one may wait without a byte
    // going either way, and how many bytes of unfinished frames all of them may hold together.
    static constexpr int kMaxConnections = 20;
    static constexpr int kMaxConnectionsPerAddress = 4;
    static constexpr int kIdleMs = VmTransferSpans().idleMs;
    static constexpr qint64 kMaxHeldBytes = qint64(128) * 1024 * 1024;
    // The floor of an answer's pace: while places are wanted (a newcomer waits, or every place is taken), a
    // peer that takes fewer bytes a second than this, over the pace window, is closed. It is far below any
    // real network's; a peer on a slower link keeps its place as long as nobody else wants one.
    static constexpr qint64 kMinAnswerPace = 64 * 1024;
    static constexpr int kPaceWindowMs = VmTransferSpans().paceWindowMs;
    // When every place is taken, a newcomer from an address that holds none may take the place of the peer
    // that has waited longest without taking a byte of its answer, once that is this long. Failing that, it
    // takes a place from the address that holds the most, when that is more than one: places are shared
    // among addresses, so that a few addresses whose peers read just fast enough cannot keep the others out.
    static constexpr int kStallMs = 1'000;
    // Newcomers that find no place wait for one as long as a connection may be idle, at most kMaxPending of
    // them, one per address, and are served in the order they came: while some wait, a newcomer waits behind
    // them.
    static constexpr int kMaxPending = kMaxConnections;
    static constexpr int kPendingMs = kIdleMs;
    // A newcomer that has waited kLongWaitMs for a place that no rule above makes has the place held longest
    // by a peer still far from the end of its answer: one that has held it kMinHoldMs and would not take the
    // rest within kNearEndMs at the pace of its last few seconds. On a local network a whole answer takes
    // well under a second; a place held for minutes while others wait is a lock. With nobody waiting, a slow
    // peer loses nothing by this.
    static constexpr int kLongWaitMs = 2'000;
    static constexpr int kMinHoldMs = 5'000;
    static constexpr int kNearEndMs = 2'000;

    // The port becomes the group socket's own; without one the group uses a UDP socket of the system.
    explicit VmSharingManager(std::unique_ptr<VmDatagramPort> port = nullptr, QObject* parent = nullptr,
                              VmTransferSettings transfer = {});
    ~VmSharingManager() override;

    void MemberJoined(const QString& address);
    void MemberLeft(const QString& address);
    // Binds the group port, registers in "Tovrin", asks who is there and notifies "3"; a port that cannot be
    // bound or a group that cannot be joined is logged.
    void JoinGroup();
    void LeaveGroup();
    // Whether the group port is bound and the group joined.
    bool IsInGroup() const;

    // The notification registry: each name has a set of delegates, called in order of registration.
    void ForwardNotifications(const QString& name);
    void AddForwarder(const QString& name, ActionDelegate* delegate);
    void RemoveForwarder(const QString& name, ActionDelegate* delegate);
    int CountForwarders(const QString& name) const;

    // One control message from the group, payload as it arrived.
    virtual void ReceivedControlMessage(const QString& address, qint32 command, const QByteArray& payload);
    const QStringList& GetSharingList() const { return mySharingIPs; }
    const QStringList& GetMemberIPs() const { return myMemberIPs; }

    // How the share list changed with its last notification: the list as it stood at `from` becomes the
    // current one by removing the rows `removed` (indexes, each counted after the ones before it went),
    // then appending `appended`. A window that showed the list at `from` updates only those rows.
    struct ShareChange {
        quint64 from = 0;
        QList<int> removed;
        QStringList appended;
    };
    quint64 SharesRevision() const { return mySharesRevision; }
    const ShareChange& LastShareChange() const { return myLastShareChange; }

    // Sends one chat line to the group; false (logged, and said to the user every time) when it could not.
    bool SendChatMessage(const QString& text);
    // Whether a chat line can travel in one datagram, and the most bytes of UTF-8 that can.
    static bool ChatLineFits(const QString& text);
    static qsizetype MaxChatBytes();

    // Switches sharing; switching on needs the group and the transfer port, and when either cannot be had
    // the user is told why and sharing stays off. Switching off takes this host's own entry off its list at
    // once, whether or not the group could be told.
    void SetNewSharingState(bool on);
    bool IsSharing() const { return myIsSharing; }
    // Sharing ends with what it hands out: the program quits, or its local collection window closes. The
    // group hears the withdraw as when the user switches sharing off.
    void StopSharing();
    // The program is ending: sharing stops as above, the group hears this host leave, and the group port, the
    // transfer port and the connections waiting for a place there are closed, so that a copy started
    // meanwhile has them; nothing joins or listens again.
    void LetGo();
    // The name the share is announced under. While sharing, the group hears the change at once: the old name
    // withdrawn, the new one announced.
    void SetShareName(const QString& name);
    const QString& ShareName() const { return mySharesName; }
    void SendChatStateChanged(bool opened);
    // To the group, and to one host; false when the send failed (logged and reported).
    bool SendControlMessage(qint32 command, const QString& text);
    bool SendControlMessage(const QString& address, qint32 command, const QString& text);
    void UpdateMemberList();
    virtual qint32 GetDefaultPort();

    // Base64 in lines of 76 characters joined by CR LF; the reverse takes lines with any line break.
    static QByteArray PackData(const QString& text);
    static QByteArray PackBytes(const QByteArray& utf8);
    // The size PackBytes makes of `bytes` bytes, and the packing written at `out`, which has that room.
    static qsizetype PackedSize(qsizetype bytes);
    static void PackInto(const QByteArray& utf8, char* out);
    static QString UnpackData(const QByteArray& payload);
    // The first `characters` characters of the text only, decoding no more of the payload than they take;
    // `more` tells whether the text goes on.
    static QString UnpackData(const QByteArray& payload, qsizetype characters, bool* more);
    // The packed bytes' UTF-8 text, decoded in the payload's own memory when nothing else shares it.
    static QByteArray UnpackBytes(QByteArray payload);
    // A peer's text as a notice or the log shows it: its first kNoticeCharacters characters, then "...".
    static QString Shorten(const QString& text, bool more = false);

    // The transfer over TCP.
    bool SendMessage(qint32 command, const QString& text);
    // One complete frame from a connection; the answer goes out on that connection.
    virtual void ReceivedMessage(VmTCPSocket* connection, const QString& address, qint32 command,
                                 QByteArray payload);
    // Starts listening on the transfer port; false (with the reason in `error`) when it cannot.
    bool ServerSocketActivate(QString* error = nullptr);
    void ServerSocketDeactivate();
    void ClientConnectTo(const QString& address);
    void ClientDisconnect();
    // The port the listener listens on, 0 without one.
    quint16 ListeningPort() const;
    const VmTransferSpans& TransferSpans() const { return myTransfer.spans; }
    // Bytes of unfinished frames held by all transfer connections.
    qint64 HeldBytes() const { return myHeldBytes; }
    // Whether someone wants a place: a newcomer waits for one, or every place is taken.
    bool PlacesWanted() const;

    VmAutoDiscovery* GetAutoDiscovery() const { return myAutoDiscovery.get(); }

    // A notice for the user, shown from the event loop. A notice caused by a peer names its address: that
    // peer gets at most one box a minute. Every notice is logged, a few lines a minute.
    void QueueNotice(const QString& text, const QString& peer = QString());
    // A failed send: logged every time, shown the first time only.
    void ReportNetworkFailure(const QString& text);

    // Called by the transfer connections.
    void AcceptConnection(qintptr descriptor);
    void HeldBytesChanged(VmTCPSocket* connection, qint64 delta);
    void ConnectionFailed(VmTCPSocket* connection, const QString& why);
    void LogTransfer(const QString& text);

Q_SIGNALS:
    // Every notice as it is shown (the headless node prints them).
    void NoticeShown(const QString& text);

protected:
    bool Answerable() const;
    // Sharing was switched on or off.
    virtual void SharingSwitched(bool) {}
    // The outgoing request under way: its address and the texts that came for it so far.
    struct Request {
        QString address;
        bool urlsArrived = false;
        bool categoriesArrived = false;
        QByteArray urls;
        QByteArray categories;
    };
    Request myRequest;
    QPointer<VmTCPSocket> myClientTCPSocket;
    // The request failed: the windows waiting for the peer's collection say so, and its shares leave the
    // list.
    void FailRequest(const QString& why);
    void RemoveSharesOf(const QString& address);

private:
    // Packs whole lines of `size` bytes at `out`; the last line gets no line break when it ends the text.
    static void PackLines(const unsigned char* in, qsizetype size, char* out, bool endsText);
    void ShowNextNotice();
    void GroupFailed(const QString& what);
    void AddShare(const QString& entry);
    void RemoveShare(const QString& entry);
    // Removes the entries `remove` picks (given an entry's address and share name), notifying "1" when any
    // went.
    void RemoveSharesWhere(const std::function<bool(QStringView address, QStringView name)>& remove);
    void SwitchOff();
    // Tells the group that this host's share under its current name is gone, and takes it off the own list.
    void WithdrawShare();
    // Whether a share message comes from this host under a name it withdrew, its withdraw not yet back;
    // `withdrawBack`: the message is that withdraw, and the name is settled.
    bool IsOwnWithdrawn(const QString& address, const QString& name, bool withdrawBack);
    void FinishShareChange(quint64 from);
    // Whether a connection from the address, which has waited `waitedMs` for a place, can have one: there is
    // one free, or one was made.
    enum class Room { Made, None, Refused };
    Room MakeRoom(const QString& address, qint64 waitedMs = 0);
    // The places connections from the address hold.
    qsizetype PlacesOf(const QString& address) const;
    // The connection that gives up its place to a newcomer from an address that holds none, when every
    // place is taken by a peer that takes its answer; null when no address holds more than one.
    VmTCPSocket* LargestShareConnection() const;
    // The connection that gives up its place to a newcomer that has waited long: the one that has held its
    // place longest of those still far from the end of their answers; null when there is none.
    VmTCPSocket* LongestHeldConnection() const;
    void Admit(qintptr descriptor);
    // Newcomers waiting for a place get the places that came free or were made, in the order they came.
    void ServePending();
    struct PendingConnection {
        qintptr descriptor;
        QString address;
        QElapsedTimer since;
    };

    struct Forwarder {
        ActionDelegate* delegate;
        QPointer<QObject> object;
        bool tracked; // a QObject delegate: skipped once deleted
        bool IsGone() const { return tracked && object.isNull(); }
    };

    QStringList myMemberIPs;
    QHash<QString, QList<Forwarder>> myForwarders;
    bool myIsSharing = false;
    QString mySharesName;
    QStringList mySharingIPs;
    // The names (case-folded) this host withdrew whose withdraw has not come back to it: one that could not
    // be sent waits until sharing goes on again under that name.
    QSet<QString> myWithdrawnNames;
    // The entries of mySharingIPs, case-folded, for look-ups.
    QSet<QString> myShareKeys;
    quint64 mySharesRevision = 0;
    ShareChange myLastShareChange;
    QStringList myChatIPs;
    std::unique_ptr<VmAutoDiscovery> myAutoDiscovery;
    QPointer<VmServerSocket> myServerTCPSocket;
    QList<QPointer<VmTCPSocket>> myAccepted;
    qint64 myHeldBytes = 0;
    VmTransferSettings myTransfer;
    QList<PendingConnection> myPending;
    QTimer* myPendingTimer = nullptr;
    QStringList myNotices;
    // When each peer's last box was shown.
    QHash<QString, QElapsedTimer> myNoticeShown;
    bool myNoticeShowing = false;
    bool myFailureShown = false;
    QString myGroupProblem;
    VmLogThrottle myNoticeLog;
    VmLogThrottle myTransferLog;
    VmLogThrottle myGroupLog;

    friend class VmURLSharing;
};

// The program's sharing manager: the group port 7654, the answer to a collection request with the local
// collection's two texts, and the texts a peer sent for the request this host made, which its remote
// collection windows read when they hear that they came. The answer is built once for each state of the
// collection and shared by every connection that asks.
class VmURLSharing : public VmSharingManager {
    Q_OBJECT
public:
    static constexpr quint16 kGroupPort = 7654;

    explicit VmURLSharing(std::unique_ptr<VmDatagramPort> port = nullptr, QObject* parent = nullptr,
                          VmTransferSettings transfer = {});
    ~VmURLSharing() override;

    qint32 GetDefaultPort() override { return kGroupPort; }
    void ReceivedMessage(VmTCPSocket* connection, const QString& address, qint32 command,
                         QByteArray payload) override;
    // Both texts of the peer (UTF-8), or two empty texts while no complete pair waits for the windows. The
    // texts are kept until the windows listening have been told, then let go.
    void FillDataForIP(const QString& address, QByteArray& urls, QByteArray& categories) const;

protected:
    void SharingSwitched(bool on) override;

private:
    void Answer(VmTCPSocket* connection, const QString& address);
    void AnswerReady(const QByteArray& frames);
    void Send(VmTCPSocket* connection, const QByteArray& frames);
    void TakeText(VmTCPSocket* connection, const QString& address, qint32 command, QByteArray payload);
    void NotifyDataAvailable();

    QHash<QString, QByteArray> myRemoteCATs;
    QHash<QString, QByteArray> myRemoteURLs;
    bool myDataNotifyPending = false;
    VmShareAnswer* myAnswer;
    QList<QPointer<VmTCPSocket>> myWaiting;
};
