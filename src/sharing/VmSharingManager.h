#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class ActionDelegate;
class VmAutoDiscovery;
#include "sharing/VmDatagramPort.h"
class VmServerSocket;
class VmTCPSocket;

// The sharing of collections on the local network: membership of the group "Tovrin", the list of hosts that
// share (address "/" share name), this host's own sharing, the group chat, the notification registry that
// carries these events to windows, and the TCP transfer of a collection. Payloads travel as Base64 text.
//
// Failures never end the program: a failed send is logged and shown once per run, and every notice caused
// by a peer (an unknown command, a listener error) is queued and shown from the event loop, never from inside
// a socket handler.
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
    static constexpr quint16 kTransferPort = 8765;

    // The port becomes the group socket's own; without one the group uses a UDP socket of the system.
    explicit VmSharingManager(std::unique_ptr<VmDatagramPort> port = nullptr, QObject* parent = nullptr);
    ~VmSharingManager() override;

    void MemberJoined(const QString& address);
    void MemberLeft(const QString& address);
    // Binds the group port, registers in "Tovrin", asks who is there and notifies "3".
    void JoinGroup();
    void LeaveGroup();

    // The notification registry: each name has a set of delegates, called in order of registration.
    void ForwardNotifications(const QString& name);
    void AddForwarder(const QString& name, ActionDelegate* delegate);
    void RemoveForwarder(const QString& name, ActionDelegate* delegate);
    int CountForwarders(const QString& name) const;

    // One control message from the group, payload as it arrived.
    virtual void ReceivedControlMessage(const QString& address, qint32 command, const QByteArray& payload);
    const QStringList& GetSharingList() const { return mySharingIPs; }
    const QStringList& GetMemberIPs() const { return myMemberIPs; }
    void SendChatMessage(const QString& text);
    void SetNewSharingState(bool on);
    bool IsSharing() const { return myIsSharing; }
    void SetShareName(const QString& name) { mySharesName = name; }
    void SendChatStateChanged(bool opened);
    // To the group, and to one host.
    void SendControlMessage(qint32 command, const QString& text);
    void SendControlMessage(const QString& address, qint32 command, const QString& text);
    void UpdateMemberList();
    virtual qint32 GetDefaultPort();

    // Base64 in lines of 76 characters joined by CR LF; the reverse takes lines with any line break.
    static QByteArray PackData(const QString& text);
    static QByteArray PackBytes(const QByteArray& utf8);
    static QString UnpackData(const QByteArray& payload);
    // The packed bytes' UTF-8 text, decoded in the payload's own memory when nothing else shares it.
    static QByteArray UnpackBytes(QByteArray payload);

    // The transfer over TCP.
    bool SendMessage(qint32 command, const QString& text);
    // One complete frame from a connection; the answer goes out on that connection.
    virtual void ReceivedMessage(VmTCPSocket* connection, const QString& address, qint32 command,
                                 QByteArray payload);
    void ServerSocketActivate();
    void ServerSocketDeactivate();
    void ClientConnectTo(const QString& address);
    void ClientDisconnect();
    // The transfer port: 8765, another for tests on the loop-back address (0 lets the system choose).
    void SetTransferPort(quint16 port) { myTransferPort = port; }
    // The port the listener listens on, 0 without one.
    quint16 ListeningPort() const;

    VmAutoDiscovery* GetAutoDiscovery() const { return myAutoDiscovery.get(); }

    // A notice for the user, shown from the event loop; a notice already waiting is not queued twice, and
    // a flood is cut at a few.
    void QueueNotice(const QString& text);
    // A failed send: logged every time, shown the first time only.
    void ReportNetworkFailure(const QString& text);

Q_SIGNALS:
    // Every notice as it is shown (the headless node prints them).
    void NoticeShown(const QString& text);

protected:
    bool Answerable() const;

private:
    void ShowNextNotice();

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
    QStringList myChatIPs;
    std::unique_ptr<VmAutoDiscovery> myAutoDiscovery;
    QPointer<VmServerSocket> myServerTCPSocket;
    QPointer<VmTCPSocket> myClientTCPSocket;
    quint16 myTransferPort = kTransferPort;
    QStringList myNotices;
    bool myNoticeShowing = false;
    bool myFailureShown = false;
};

// The program's sharing manager: the group port 7654, the answer to a collection request with the local
// collection's two texts, and the store of the texts each peer sent, which remote collection windows read.
class VmURLSharing : public VmSharingManager {
    Q_OBJECT
public:
    static constexpr quint16 kGroupPort = 7654;

    explicit VmURLSharing(std::unique_ptr<VmDatagramPort> port = nullptr, QObject* parent = nullptr);

    qint32 GetDefaultPort() override { return kGroupPort; }
    void ReceivedMessage(VmTCPSocket* connection, const QString& address, qint32 command,
                         QByteArray payload) override;
    // Both texts of the peer, or two empty texts while one of them has not arrived.
    void FillDataForIP(const QString& address, QString& urls, QString& categories) const;

private:
    void Answer(VmTCPSocket* connection, const QString& address);
    void NotifyDataAvailable();

    QHash<QString, QString> myRemoteCATs;
    QHash<QString, QString> myRemoteURLs;
    bool myDataNotifyPending = false;
};
