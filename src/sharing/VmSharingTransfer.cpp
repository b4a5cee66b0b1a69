#include "core/VmTools.h"
#include "model/VmUrlManager.h"
#include "sharing/VmShareAnswer.h"
#include "sharing/VmSharingHost.h"
#include "sharing/VmSharingManager.h"
#include "sharing/VmTCPSocket.h"

#include <QHostAddress>
#include <QTimer>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The peer's dotted IPv4 address, as VmTCPSocket::PeerAddressText gives it; empty when the peer is gone.
QString PeerAddressOf(qintptr descriptor) {
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr*>(&peer), &size) != 0)
        return QString();
    QHostAddress address(reinterpret_cast<const sockaddr*>(&peer));
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4)
        address = QHostAddress(v4);
    return address.toString();
}

// Whether the peer of a connection not yet taken has closed it (ended it or reset it), sent bytes or not.
bool PeerHasClosed(qintptr descriptor) {
    pollfd watched{int(descriptor), POLLRDHUP, 0};
    return ::poll(&watched, 1, 0) == 1 && (watched.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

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
    if (!server->listen(QHostAddress::AnyIPv4, myTransfer.port)) {
        const QString problem = QStringLiteral("Server Socket error: ") +
                                QString::number(int(server->serverError()) + 1) + QStringLiteral(", ") +
                                server->errorString();
        LogTransfer(QStringLiteral("no listener on port ") + QString::number(myTransfer.port) +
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
    connection->connectToHost(peer, myTransfer.port);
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
    // Places that came free go to those who waited for one before the newcomer.
    ServePending();
    const QString address = PeerAddressOf(descriptor);
    if (address.isEmpty()) {
        ::close(int(descriptor));
        return;
    }
    // While others wait, a newcomer takes no place before them, whatever place comes free or could be made.
    switch (myPending.isEmpty() ? MakeRoom(address) : Room::None) {
    case Room::Made:
        Admit(descriptor);
        return;
    case Room::Refused:
        LogTransfer(QStringLiteral("a further connection from ") + address + QStringLiteral(" refused"));
        ::close(int(descriptor));
        return;
    case Room::None:
        break;
    }
    // Every place is taken by a peer that takes its answer, each address holding one, or others wait: a
    // newcomer from an address that holds none waits for one behind them, as it would in the system's queue
    // of connections. An address that holds a place or waits for one already is not let wait twice: however
    // often it comes again, the others get their turns.
    const bool waiting =
        std::any_of(myPending.cbegin(), myPending.cend(),
                    [&address](const PendingConnection& pending) { return pending.address == address; });
    if (waiting || myPending.size() >= kMaxPending || PlacesOf(address) > 0) {
        LogTransfer(QStringLiteral("connection from ") + address +
                    QStringLiteral(" refused: every connection is busy"));
        ::close(int(descriptor));
        return;
    }
    PendingConnection pending{descriptor, address, {}};
    pending.since.start();
    myPending.append(pending);
    if (!myPendingTimer) {
        myPendingTimer = new QTimer(this);
        myPendingTimer->setInterval(100);
        connect(myPendingTimer, &QTimer::timeout, this, &VmSharingManager::ServePending);
    }
    myPendingTimer->start();
}

VmSharingManager::Room VmSharingManager::MakeRoom(const QString& address, qint64 waitedMs) {
    myAccepted.removeIf([](const QPointer<VmTCPSocket>& open) { return !open || open->IsClosed(); });
    const qsizetype fromAddress = PlacesOf(address);
    if (fromAddress >= kMaxConnectionsPerAddress)
        return Room::Refused;
    if (myAccepted.size() < kMaxConnections)
        return Room::Made;
    // A connection with nothing on its way makes room for anyone, the one that has waited longest first; it
    // is ended the orderly way, so that whatever the system still delivers of a finished answer arrives.
    // A connection whose answer is on its way keeps its place while its peer takes it, but a newcomer from an
    // address that holds none may have the place of one whose peer has taken nothing for a while, or else
    // one of the address that holds the most places: peers that read just enough to keep their places, from
    // a few addresses, cannot hold them all. A newcomer from an address that already holds places leaves a
    // connection that has not had an answer yet alone for its first second: a peer just let in may not have
    // sent its request yet, and the next try of a busy address must not take its place before it could ask.
    // One that has had its answer waits for nothing: the peer that asks again at once, before this host has
    // seen it close the connection it is done with, has that place.
    VmTCPSocket* idlest = nullptr;
    qint64 idlestMs = -1;
    VmTCPSocket* stalled = nullptr;
    qint64 stalledMs = -1;
    for (const QPointer<VmTCPSocket>& open : std::as_const(myAccepted)) {
        if (open->IsWaiting())
            continue;
        if (open->IsSending()) {
            const qint64 waited = open->StalledMs();
            if (waited >= kStallMs && waited > stalledMs) {
                stalled = open;
                stalledMs = waited;
            }
        } else if (!open->HasUnread() && open->IdleMs() > idlestMs &&
                   (fromAddress == 0 || open->HasBeenAnswered() || open->IdleMs() >= kStallMs)) {
            idlest = open;
            idlestMs = open->IdleMs();
        }
    }
    if (idlest) {
        LogTransfer(QStringLiteral("idle connection from ") + idlest->PeerAddressText() +
                    QStringLiteral(" closed to make room"));
        idlest->FinishConnection();
        myAccepted.removeAll(idlest);
        return Room::Made;
    }
    if (fromAddress > 0)
        return Room::None;
    if (stalled) {
        LogTransfer(QStringLiteral("connection from ") + stalled->PeerAddressText() +
                    QStringLiteral(", whose peer took nothing of its answer for ") +
                    QString::number(double(stalledMs) / 1000.0, 'f', 1) +
                    QStringLiteral(" s, closed to make room for ") + address);
        stalled->CloseConnection();
        myAccepted.removeAll(stalled);
        return Room::Made;
    }
    if (VmTCPSocket* largest = LargestShareConnection()) {
        const QString holder = largest->PeerAddressText();
        LogTransfer(QStringLiteral("connection from ") + holder + QStringLiteral(", one of ") +
                    QString::number(PlacesOf(holder)) +
                    QStringLiteral(" places of that address, closed for ") + address +
                    QStringLiteral(", which held none"));
        largest->CloseConnection();
        myAccepted.removeAll(largest);
        return Room::Made;
    }
    // Every address holds one place at most and its peer takes its answer: a newcomer that has waited long
    // has the place held longest by a peer still far from its end. Its address comes again behind those that
    // wait, and gets its turn as they did.
    if (waitedMs < kLongWaitMs)
        return Room::None;
    if (VmTCPSocket* longest = LongestHeldConnection()) {
        LogTransfer(QStringLiteral("connection from ") + longest->PeerAddressText() +
                    QStringLiteral(", which held its place for ") +
                    QString::number(double(longest->HeldMs()) / 1000.0, 'f', 1) +
                    QStringLiteral(" s and was far from the end of its answer, closed for ") + address +
                    QStringLiteral(", which waited ") + QString::number(double(waitedMs) / 1000.0, 'f', 1) +
                    QStringLiteral(" s"));
        longest->CloseConnection();
        myAccepted.removeAll(longest);
        return Room::Made;
    }
    return Room::None;
}

VmTCPSocket* VmSharingManager::LargestShareConnection() const {
    QHash<QString, int> held;
    for (const QPointer<VmTCPSocket>& open : std::as_const(myAccepted))
        ++held[open->PeerAddressText()];
    // Of the address that holds the most, the connection whose peer has taken least of its answer goes (of
    // several addresses that hold as many, the least taken of all of theirs): an answer cannot be taken up
    // where it stopped, so this throws away least of what was sent, and it is the connection that would
    // hold its place longest. One whose answer is still being built has taken nothing.
    VmTCPSocket* chosen = nullptr;
    int chosenHeld = 0;
    qint64 chosenTaken = 0;
    for (const QPointer<VmTCPSocket>& open : std::as_const(myAccepted)) {
        const int count = held.value(open->PeerAddressText());
        if (count < 2)
            continue;
        const qint64 taken = open->AnswerTaken();
        if (!chosen || count > chosenHeld || (count == chosenHeld && taken < chosenTaken)) {
            chosen = open;
            chosenHeld = count;
            chosenTaken = taken;
        }
    }
    return chosen;
}

VmTCPSocket* VmSharingManager::LongestHeldConnection() const {
    // A peer about to finish keeps its place, which comes free as soon by itself; one whose answer is still
    // being built keeps it too, as the newcomer let in instead would wait for the same building.
    VmTCPSocket* chosen = nullptr;
    for (const QPointer<VmTCPSocket>& open : std::as_const(myAccepted)) {
        if (!open || open->IsClosed() || open->IsWaiting() || open->HeldMs() < kMinHoldMs ||
            (chosen && open->HeldMs() <= chosen->HeldMs()) || open->NearTheEnd(kNearEndMs))
            continue;
        chosen = open;
    }
    return chosen;
}

bool VmSharingManager::PlacesWanted() const {
    if (!myPending.isEmpty())
        return true;
    const qsizetype open =
        std::count_if(myAccepted.cbegin(), myAccepted.cend(), [](const QPointer<VmTCPSocket>& connection) {
            return connection && !connection->IsClosed();
        });
    return open >= kMaxConnections;
}

void VmSharingManager::Admit(qintptr descriptor) {
    auto* connection = new VmTCPSocket(this, false, this);
    if (!connection->setSocketDescriptor(descriptor)) {
        ::close(int(descriptor));
        connection->deleteLater();
        return;
    }
    connection->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    myAccepted.append(connection);
}

qsizetype VmSharingManager::PlacesOf(const QString& address) const {
    return std::count_if(myAccepted.cbegin(), myAccepted.cend(),
                         [&address](const QPointer<VmTCPSocket>& open) {
                             return open && !open->IsClosed() && open->PeerAddressText() == address;
                         });
}

void VmSharingManager::ServePending() {
    // One that finds no place holds back those behind it, who came later.
    bool blocked = false;
    for (qsizetype i = 0; i < myPending.size();) {
        const PendingConnection& pending = myPending.at(i);
        Room room = Room::Refused;
        // A newcomer that gave up waiting leaves the queue at once: it holds no place in it for its address,
        // whose next try waits in its stead.
        if (PeerHasClosed(pending.descriptor))
            LogTransfer(QStringLiteral("connection from ") + pending.address +
                        QStringLiteral(" closed by its peer while it waited for a place"));
        else if (pending.since.elapsed() >= kPendingMs)
            LogTransfer(QStringLiteral("connection from ") + pending.address +
                        QStringLiteral(" refused: no place came free"));
        else if (blocked)
            room = Room::None;
        else
            room = MakeRoom(pending.address, pending.since.elapsed());
        if (room == Room::None) {
            blocked = true;
            ++i;
            continue;
        }
        if (room == Room::Made)
            Admit(pending.descriptor);
        else
            ::close(int(pending.descriptor));
        myPending.removeAt(i);
    }
    if (myPending.isEmpty() && myPendingTimer)
        myPendingTimer->stop();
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

VmURLSharing::VmURLSharing(std::unique_ptr<VmDatagramPort> port, QObject* parent, VmTransferSettings transfer)
    : VmSharingManager(std::move(port), parent, transfer)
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
