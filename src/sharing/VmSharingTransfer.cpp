#include "core/VmTools.h"
#include "model/VmUrlManager.h"
#include "sharing/VmShareAnswer.h"
#include "sharing/VmSharingHost.h"
#include "sharing/VmSharingManager.h"
#include "sharing/VmTCPSocket.h"

#include <QHostAddress>
#include <QTimer>

#include <unistd.h>

namespace {

QString SevereTransferProblem(const char* code) {
    return QStringLiteral("Sorry, Vorl discovered a severe network problem (") + QString::fromLatin1(code) +
           u')';
}

} // namespace

bool VmSharingManager::SendMessage(qint32 command, const QString& text) {
    if (!myClientTCPSocket) {
        ReportNetworkFailure(SevereTransferProblem("E/-2002-2"));
        return false;
    }
    if (!myClientTCPSocket->SendMessage(command, PackData(text))) {
        ReportNetworkFailure(SevereTransferProblem("E/-2002-1"));
        return false;
    }
    return true;
}

void VmSharingManager::ReceivedMessage(VmTCPSocket*, const QString& address, qint32 command,
                                       QByteArray payload) {
    bool more = false;
    const QString text = UnpackData(payload, kNoticeCharacters, &more);
    QueueNotice(QStringLiteral("Can't process TCP from ") + address + QStringLiteral(": ") +
                    QString::number(command) + Shorten(text, more),
                address);
}

bool VmSharingManager::ServerSocketActivate(QString* error) {
    if (myServerTCPSocket)
        delete myServerTCPSocket.data();
    auto* server = new VmServerSocket(this, this);
    connect(server, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError code) {
        // Connections that cannot be accepted come in floods: the notice is limited like a peer's.
        QueueNotice(QStringLiteral("Server Socket error: ") + QString::number(int(code) + 1),
                    QStringLiteral("listener"));
    });
    if (!server->listen(QHostAddress::AnyIPv4, myTransferPort)) {
        const QString problem = QStringLiteral("Server Socket error: ") +
                                QString::number(int(server->serverError()) + 1) + QStringLiteral(", ") +
                                server->errorString();
        LogTransfer(QStringLiteral("no listener on port ") + QString::number(myTransferPort) +
                    QStringLiteral(": ") + problem);
        delete server;
        if (error)
            *error = problem;
        return false;
    }
    myServerTCPSocket = server;
    return true;
}

void VmSharingManager::ServerSocketDeactivate() {
    if (!myServerTCPSocket) {
        VmTools::ReportNetworkError();
        return;
    }
    delete myServerTCPSocket.data();
}

quint16 VmSharingManager::ListeningPort() const {
    return myServerTCPSocket && myServerTCPSocket->isListening() ? myServerTCPSocket->serverPort() : 0;
}

void VmSharingManager::ClientConnectTo(const QString& address) {
    const QString previous = myRequest.address;
    ClientDisconnect();
    // A request still under way for another peer is given up: its windows would otherwise wait for ever.
    if (!previous.isEmpty() && previous != address)
        VmSharingHost::Current().ShowTransferState(previous, true);
    myRequest = Request();
    myRequest.address = address;
    const QHostAddress peer(address);
    if (peer.isNull() || peer.protocol() != QAbstractSocket::IPv4Protocol) {
        FailRequest(QStringLiteral("it is no IPv4 address"));
        return;
    }
    VmSharingHost::Current().ShowTransferState(address, false);
    auto* connection = new VmTCPSocket(this, true, this);
    myClientTCPSocket = connection;
    connection->connectToHost(peer, myTransferPort);
    // The request waits in the socket's buffer and goes out as soon as the connection stands.
    SendMessage(kTransfer_Request, QString());
}

void VmSharingManager::ClientDisconnect() {
    myRequest = Request();
    if (VmTCPSocket* connection = myClientTCPSocket.data()) {
        myClientTCPSocket = nullptr;
        connection->CloseConnection();
    }
}

void VmSharingManager::FailRequest(const QString& why) {
    const QString address = myRequest.address;
    ClientDisconnect();
    LogTransfer(QStringLiteral("the collection of ") + address + QStringLiteral(" did not come: ") + why);
    VmSharingHost::Current().ShowTransferState(address, true);
    // A host that does not answer is taken off the list of shares; an announce lists it again.
    RemoveSharesOf(address);
}

bool VmSharingManager::Answerable() const {
    return myIsSharing;
}

void VmSharingManager::AcceptConnection(qintptr descriptor) {
    auto* connection = new VmTCPSocket(this, false, this);
    if (!connection->setSocketDescriptor(descriptor)) {
        ::close(int(descriptor));
        connection->deleteLater();
        return;
    }
    connection->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    const QString address = connection->PeerAddressText();
    myAccepted.removeIf([](const QPointer<VmTCPSocket>& open) { return !open || open->IsClosed(); });
    const auto fromAddress =
        std::count_if(myAccepted.cbegin(), myAccepted.cend(), [&address](const QPointer<VmTCPSocket>& open) {
            return open->PeerAddressText() == address;
        });
    if (fromAddress >= kMaxConnectionsPerAddress) {
        LogTransfer(QStringLiteral("a further connection from ") + address + QStringLiteral(" refused"));
        connection->CloseConnection();
        return;
    }
    if (myAccepted.size() >= kMaxConnections) {
        // The connection that has waited longest without a byte either way makes room for the newcomer.
        VmTCPSocket* idlest = nullptr;
        for (const QPointer<VmTCPSocket>& open : std::as_const(myAccepted)) {
            if (!open->IsBusy() && (!idlest || open->IdleMs() > idlest->IdleMs()))
                idlest = open;
        }
        if (!idlest) {
            LogTransfer(QStringLiteral("connection from ") + address +
                        QStringLiteral(" refused: every connection is busy"));
            connection->CloseConnection();
            return;
        }
        LogTransfer(QStringLiteral("idle connection from ") + idlest->PeerAddressText() +
                    QStringLiteral(" closed to make room"));
        idlest->CloseConnection();
        myAccepted.removeAll(idlest);
    }
    myAccepted.append(connection);
}

void VmSharingManager::HeldBytesChanged(VmTCPSocket*, qint64 delta) {
    myHeldBytes += delta;
    // Beyond the bound, the accepted connection that holds most (and so more than its share) goes, until the
    // rest fit. The connection of this host's own request is not among them: its frames are bounded alone.
    while (delta > 0 && myHeldBytes > kMaxHeldBytes) {
        VmTCPSocket* largest = nullptr;
        for (const QPointer<VmTCPSocket>& open : std::as_const(myAccepted)) {
            if (open && !open->IsClosed() &&
                (!largest || open->InBuffer().size() > largest->InBuffer().size()))
                largest = open;
        }
        if (!largest || largest->InBuffer().isEmpty())
            return;
        LogTransfer(QStringLiteral("connection from ") + largest->PeerAddressText() +
                    QStringLiteral(" closed: its unfinished frame holds more than its share"));
        largest->CloseConnection();
    }
}

void VmSharingManager::ConnectionFailed(VmTCPSocket* connection, const QString& why) {
    if (connection == myClientTCPSocket && !myRequest.address.isEmpty()) {
        FailRequest(why.isEmpty() ? QStringLiteral("the connection closed before both texts came") : why);
        return;
    }
    if (!why.isEmpty() && !connection->IsOutgoing())
        LogTransfer(QStringLiteral("connection from ") + connection->PeerAddressText() +
                    QStringLiteral(" closed: ") + why);
}

void VmSharingManager::LogTransfer(const QString& text) {
    myTransferLog.Write(text);
}

// ---------------------------------------------------------------------------------------------------------

VmURLSharing::VmURLSharing(std::unique_ptr<VmDatagramPort> port, QObject* parent)
    : VmSharingManager(std::move(port), parent)
    , myAnswer(new VmShareAnswer(this)) {
    connect(myAnswer, &VmShareAnswer::Ready, this, &VmURLSharing::AnswerReady);
}

VmURLSharing::~VmURLSharing() = default;

void VmURLSharing::ReceivedMessage(VmTCPSocket* connection, const QString& address, qint32 command,
                                   QByteArray payload) {
    switch (command) {
    case kTransfer_Request:
        Answer(connection, address);
        return;
    case kTransfer_URLs:
    case kTransfer_Categories:
        TakeText(connection, address, command, std::move(payload));
        return;
    default:
        VmSharingManager::ReceivedMessage(connection, address, command, std::move(payload));
        return;
    }
}

void VmURLSharing::SharingSwitched(bool on) {
    if (on)
        return;
    // What was built for others is let go, and nobody waits for it any more.
    myAnswer->Clear();
    for (const QPointer<VmTCPSocket>& waiting : std::exchange(myWaiting, {})) {
        if (waiting)
            waiting->CloseConnection();
    }
}

void VmURLSharing::Answer(VmTCPSocket* connection, const QString& address) {
    if (!connection)
        return;
    // Only a host that shares hands its collection out.
    if (!Answerable()) {
        LogTransfer(QStringLiteral("request from ") + address +
                    QStringLiteral(" while not sharing, refused"));
        connection->CloseConnection();
        return;
    }
    // One answer at a time per connection: requests repeated while the last one is still going out are let
    // pass.
    if (connection->IsBusy()) {
        LogTransfer(QStringLiteral("request from ") + address +
                    QStringLiteral(" while an answer is under way, ignored"));
        return;
    }
    if (!myAnswer->Want()) {
        connection->SetWaiting(true);
        myWaiting.append(connection);
        return;
    }
    Send(connection, myAnswer->Frames());
}

void VmURLSharing::AnswerReady(const QByteArray& frames) {
    for (const QPointer<VmTCPSocket>& waiting : std::exchange(myWaiting, {})) {
        if (waiting && !waiting->IsClosed())
            Send(waiting, frames);
    }
}

void VmURLSharing::Send(VmTCPSocket* connection, const QByteArray& frames) {
    connection->SetWaiting(false);
    if (!Answerable() || frames.isEmpty()) {
        LogTransfer(QStringLiteral("nothing to send to ") + connection->PeerAddressText() +
                    (Answerable() ? QStringLiteral(": no local collection, or one too large to send")
                                  : QStringLiteral(": sharing is off")));
        connection->CloseConnection();
        return;
    }
    connection->SendShared(frames);
}

void VmURLSharing::TakeText(VmTCPSocket* connection, const QString& address, qint32 command,
                            QByteArray payload) {
    // A collection's texts are taken only as the answer to this host's own request, on the connection it
    // opened to the address it asked, one text of each kind.
    if (!connection || connection != myClientTCPSocket ||
        QHostAddress(myRequest.address) != QHostAddress(address)) {
        LogTransfer(QStringLiteral("a collection text nobody asked for from ") + address +
                    QStringLiteral(", connection closed"));
        if (connection)
            connection->CloseConnection();
        return;
    }
    const bool urls = command == kTransfer_URLs;
    bool& arrived = urls ? myRequest.urlsArrived : myRequest.categoriesArrived;
    if (arrived) {
        LogTransfer(QStringLiteral("a second text of one kind from ") + address +
                    QStringLiteral(", ignored"));
        return;
    }
    arrived = true;
    (urls ? myRequest.urls : myRequest.categories) = UnpackBytes(std::move(payload));
    if (!myRequest.urlsArrived || !myRequest.categoriesArrived)
        return;
    // Kept under the address as it was asked for, which is how the windows know their peer.
    myRemoteURLs.insert(myRequest.address, std::move(myRequest.urls));
    myRemoteCATs.insert(myRequest.address, std::move(myRequest.categories));
    ClientDisconnect();
    NotifyDataAvailable();
}

void VmURLSharing::NotifyDataAvailable() {
    // Windows load what arrived from the event loop, after the connection's handler: a window's report of
    // a text it cannot load never opens inside the socket's handler. Once the windows have taken their
    // texts, they are let go.
    if (myDataNotifyPending)
        return;
    myDataNotifyPending = true;
    QTimer::singleShot(0, this, [this] {
        myDataNotifyPending = false;
        ForwardNotifications(QStringLiteral("kAction_URLDataAvailable"));
        myRemoteURLs.clear();
        myRemoteCATs.clear();
    });
}

void VmURLSharing::FillDataForIP(const QString& address, QByteArray& urls, QByteArray& categories) const {
    const auto foundURLs = myRemoteURLs.constFind(address);
    const auto foundCategories = myRemoteCATs.constFind(address);
    if (foundURLs == myRemoteURLs.constEnd() || foundCategories == myRemoteCATs.constEnd()) {
        urls.clear();
        categories.clear();
        return;
    }
    urls = *foundURLs;
    categories = *foundCategories;
}
