#include "support/VmSlowLine.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

qint64 SlowLineMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 SlowLineNow() {
    return SlowLineMicroseconds() / 1000;
}

// The most the line takes from a client at once, and the least worth a read: a few hundredths of a second of
// the line each, so that it moves smoothly.
constexpr qint64 kMostAtOnce = 4096;
qint64 LeastWorthARead(qint64 rate) {
    return std::clamp<qint64>(rate / 50, 1, kMostAtOnce);
}

// A close that sends a reset in place of an end, dropping whatever still waits to be sent.
void CloseWithReset(int fd) {
    const linger reset{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd);
}

// The send and receive queues of the connection from `localPort` to `remotePort` on this machine, from the
// system's table of TCP connections; false when it holds none.
bool SlowLineQueues(quint16 localPort, quint16 remotePort, qint64& sendQueue, qint64& receiveQueue) {
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly)) {
        return false;
    }
    // "  0: 0100007F:A5B2 0100007F:1F90 01 00000000:00000000 ..."
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 5) {
            continue;
        }
        bool ok = false;
        const quint16 local = fields.at(1).mid(fields.at(1).indexOf(':') + 1).toUShort(&ok, 16);
        const quint16 remote = fields.at(2).mid(fields.at(2).indexOf(':') + 1).toUShort(&ok, 16);
        if (!ok || local != localPort || remote != remotePort) {
            continue;
        }
        const QList<QByteArray> queues = fields.at(4).split(':');
        sendQueue = queues.value(0).toLongLong(nullptr, 16);
        receiveQueue = queues.value(1).toLongLong(nullptr, 16);
        return true;
    }
    return false;
}

} // namespace

struct VmSlowLine::Connection {
    int client = -1;
    int server = -1;
    int index = 0;
    // Taken from the client and not yet carried (a tunnel's), and carried and not yet sent to the server.
    QByteArray held;
    QByteArray toServer;
    // What the tunnel has carried of the client's bytes.
    qint64 carried = 0;
    QByteArray toClient;
    QByteArray head;
    bool headDone = false;
    bool answerSeen = false;
    bool clientEnded = false;
    bool clientReset = false;
    bool serverShut = false;
    bool serverEnded = false;
};

VmSlowLine::VmSlowLine() = default;

VmSlowLine::~VmSlowLine() {
    myQuit = true;
    if (myThread.joinable()) {
        myThread.join();
    }
    for (const std::unique_ptr<Connection>& connection : myConnections) {
        ::close(connection->client);
        ::close(connection->server);
    }
    if (myListener >= 0) {
        ::close(myListener);
    }
}

bool VmSlowLine::Start(quint16 serverPort, qint64 bytesPerSecond, Kind kind) {
    myServerPort = serverPort;
    myRate = bytesPerSecond;
    myKind = kind;
    myListener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (kind == Kind::Line && myListener >= 0) {
        // A line's far end holds little. Left to size a receive buffer itself, the system grows it to
        // megabytes, a minute of the line that the client would count as taken by the server. The connections
        // the listener takes inherit the size.
        const int buffer = int(kFarEndBytes / 4);
        ::setsockopt(myListener, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (myListener < 0 || ::bind(myListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(myListener, 64) != 0 ||
        ::getsockname(myListener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return false;
    }
    myPort = ntohs(address.sin_port);
    myStart = SlowLineNow();
    myThread = std::thread([this] { Run(); });
    return true;
}

qint64 VmSlowLine::Elapsed() const {
    return SlowLineNow() - myStart;
}

QList<VmSlowLine::Exchange> VmSlowLine::Exchanges() const {
    const std::lock_guard<std::mutex> lock(myMutex);
    return myExchanges;
}

VmSlowLine::Exchange VmSlowLine::Last(const QByteArray& start) const {
    const QList<Exchange> exchanges = Exchanges();
    for (auto it = exchanges.crbegin(); it != exchanges.crend(); ++it) {
        if (it->requestLine.startsWith(start)) {
            return *it;
        }
    }
    return {};
}

int VmSlowLine::OpenCount() const {
    const QList<Exchange> exchanges = Exchanges();
    return int(std::count_if(exchanges.cbegin(), exchanges.cend(),
                             [](const Exchange& exchange) { return exchange.ended < 0; }));
}

bool VmSlowLine::Queues(const QByteArray& start, qint64& taken, qint64& unsent, qint64& unread) const {
    const QList<Exchange> exchanges = Exchanges();
    for (const Exchange& exchange : exchanges) {
        if (exchange.ended >= 0 || !exchange.requestLine.startsWith(start)) {
            continue;
        }
        qint64 ignored = 0;
        taken = exchange.taken;
        return SlowLineQueues(exchange.clientPort, myPort, unsent, ignored) &&
               SlowLineQueues(myPort, exchange.clientPort, ignored, unread);
    }
    return false;
}

qint64 VmSlowLine::HandedOver(const QByteArray& start) const {
    qint64 taken = 0;
    qint64 unsent = 0;
    qint64 unread = 0;
    return Queues(start, taken, unsent, unread) ? taken + unread + unsent : -1;
}

qint64 VmSlowLine::WaitingAtClient(const QByteArray& start) const {
    qint64 taken = 0;
    qint64 unsent = 0;
    qint64 unread = 0;
    return Queues(start, taken, unsent, unread) ? unsent : -1;
}

template <typename Change> void VmSlowLine::Record(int index, Change change) {
    const std::lock_guard<std::mutex> lock(myMutex);
    change(myExchanges[index]);
}

void VmSlowLine::Accept() {
    for (;;) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const int client =
            ::accept4(myListener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client < 0) {
            return;
        }
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(myServerPort);
        if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            CloseWithReset(client);
            if (server >= 0) {
                ::close(server);
            }
            continue;
        }
        ::fcntl(server, F_SETFL, ::fcntl(server, F_GETFL) | O_NONBLOCK);
        auto connection = std::make_unique<Connection>();
        connection->client = client;
        connection->server = server;
        {
            const std::lock_guard<std::mutex> lock(myMutex);
            Exchange exchange;
            exchange.began = Elapsed();
            exchange.clientPort = ntohs(peer.sin_port);
            connection->index = int(myExchanges.size());
            myExchanges.append(exchange);
        }
        myConnections.push_back(std::move(connection));
    }
}

void VmSlowLine::End(Connection& connection, bool resetServer, bool resetClient) {
    resetServer ? CloseWithReset(connection.server) : void(::close(connection.server));
    resetClient ? CloseWithReset(connection.client) : void(::close(connection.client));
    connection.server = -1;
    connection.client = -1;
    Record(connection.index, [this, resetServer](Exchange& exchange) {
        exchange.ended = Elapsed();
        exchange.reset = resetServer;
    });
}

bool VmSlowLine::TakeFromClient(Connection& c, qint64& allowance) {
    char buffer[64 * 1024];
    const auto note = [this, &c, &buffer](ssize_t got) {
        Record(c.index, [got](Exchange& exchange) { exchange.taken += got; });
        if (c.headDone) {
            return;
        }
        c.head.append(buffer, got);
        const qsizetype end = c.head.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        c.headDone = true;
        qint64 body = 0;
        for (const QByteArray& line : c.head.left(end).split('\n')) {
            if (line.toLower().startsWith("content-length:")) {
                body = line.mid(15).trimmed().toLongLong();
            }
        }
        const QByteArray requestLine = c.head.left(c.head.indexOf('\n')).trimmed();
        Record(c.index, [requestLine, total = end + 4 + body](Exchange& exchange) {
            exchange.requestLine = requestLine;
            exchange.requestBytes = total;
        });
        c.head.clear();
    };
    const bool tunnel = myKind == Kind::Tunnel;
    // A line takes what it carries, once it carried the last; a tunnel takes whatever comes.
    while (!c.clientEnded && !c.clientReset &&
           (tunnel || (c.toServer.isEmpty() && allowance >= LeastWorthARead(myRate)))) {
        const size_t most = tunnel ? sizeof buffer : size_t(std::min(allowance, kMostAtOnce));
        const ssize_t got = ::recv(c.client, buffer, most, 0);
        if (got > 0) {
            note(got);
            if (tunnel) {
                c.held.append(buffer, got);
                continue;
            }
            allowance -= got;
            c.toServer.append(buffer, got);
        } else if (got == 0) {
            c.clientEnded = true;
        } else if (errno != EAGAIN && errno != EINTR) {
            c.clientReset = true;
        }
        break;
    }
    // What a tunnel took goes on at the line's pace.
    if (c.toServer.isEmpty() && !c.held.isEmpty()) {
        const qint64 mayCarry = std::max<qint64>(0, myCarryLimit - c.carried);
        const qint64 piece = std::min({allowance, kMostAtOnce, qint64(c.held.size()), mayCarry});
        if (piece > 0 && piece >= std::min({LeastWorthARead(myRate), qint64(c.held.size()), mayCarry})) {
            allowance -= piece;
            c.toServer = c.held.left(piece);
            c.held.remove(0, piece);
            c.carried += piece;
        }
    }
    if (c.clientReset && c.held.isEmpty() && c.toServer.isEmpty()) {
        // The client reset the connection: so does the line, and the server never gets the rest.
        End(c, true, false);
        return false;
    }
    return true;
}

bool VmSlowLine::Pump(Connection& c, qint64& allowance) {
    char buffer[64 * 1024];
    // Toward the server: what the line carried goes on at once, and the line carries more only once it has.
    const auto forward = [this, &c] {
        while (!c.toServer.isEmpty()) {
            const ssize_t sent =
                ::send(c.server, c.toServer.constData(), size_t(c.toServer.size()), MSG_NOSIGNAL);
            if (sent < 0) {
                return errno == EAGAIN || errno == EINTR;
            }
            c.toServer.remove(0, sent);
            Record(c.index, [sent](Exchange& exchange) { exchange.forwarded += sent; });
        }
        return true;
    };
    if (!forward()) {
        End(c, false, true);
        return false;
    }
    if (!TakeFromClient(c, allowance)) {
        return false;
    }
    if (!forward()) {
        End(c, false, true);
        return false;
    }
    if (c.clientEnded && c.held.isEmpty() && c.toServer.isEmpty() && !c.serverShut) {
        ::shutdown(c.server, SHUT_WR);
        c.serverShut = true;
    }
    // Toward the client, at full speed.
    if (!c.serverEnded && c.toClient.size() < qsizetype(sizeof buffer)) {
        const ssize_t got = ::recv(c.server, buffer, sizeof buffer, 0);
        if (got > 0) {
            if (!c.answerSeen) {
                c.answerSeen = true;
                const QByteArray status = QByteArray(buffer, got).split(' ').value(1);
                Record(c.index, [this, status](Exchange& exchange) {
                    exchange.status = status.toInt();
                    exchange.answered = Elapsed();
                });
            }
            c.toClient.append(buffer, got);
        } else if (got == 0) {
            c.serverEnded = true;
        } else if (errno != EAGAIN && errno != EINTR) {
            End(c, false, true);
            return false;
        }
    }
    while (!c.toClient.isEmpty()) {
        const ssize_t sent =
            ::send(c.client, c.toClient.constData(), size_t(c.toClient.size()), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                break;
            }
            // The client is gone while its answer came.
            End(c, true, false);
            return false;
        }
        c.toClient.remove(0, sent);
    }
    if (c.serverEnded && c.toClient.isEmpty()) {
        End(c, false, false);
        return false;
    }
    return true;
}

void VmSlowLine::Run() {
    qint64 allowance = 0;
    // Up to when the line's time has been turned into bytes it may carry.
    qint64 credited = SlowLineMicroseconds();
    while (!myQuit) {
        if (myStopped) {
            // Nothing moves, and nothing builds up to move at once when the line goes on.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            credited = SlowLineMicroseconds();
            continue;
        }
        const qint64 now = SlowLineMicroseconds();
        const qint64 earned = (now - credited) * myRate / 1000000;
        credited += earned * 1000000 / myRate;
        allowance += earned;
        if (allowance >= kMostAtOnce) {
            allowance = kMostAtOnce;
            credited = now;
        }
        Accept();
        // Each connection in turn has the first go at the line.
        if (myConnections.size() > 1) {
            std::rotate(myConnections.begin(), myConnections.begin() + 1, myConnections.end());
        }
        for (auto it = myConnections.begin(); it != myConnections.end();) {
            it = Pump(**it, allowance) ? it + 1 : myConnections.erase(it);
        }
        std::vector<pollfd> watched{{myListener, POLLIN, 0}};
        bool waitsForTheLine = false;
        for (const std::unique_ptr<Connection>& c : myConnections) {
            const bool open = !c->clientEnded && !c->clientReset;
            const bool tunnel = myKind == Kind::Tunnel;
            const bool wantsTheLine = c->toServer.isEmpty() && (tunnel ? !c->held.isEmpty() : open);
            waitsForTheLine = waitsForTheLine || wantsTheLine;
            const bool reads = open && (tunnel || (wantsTheLine && allowance >= LeastWorthARead(myRate)));
            const short toClient = short((reads ? POLLIN : 0) | (c->toClient.isEmpty() ? 0 : POLLOUT));
            // A socket asked for nothing is left out, so that its error or end does not wake the loop
            // before the line can take from it.
            watched.push_back({toClient ? c->client : -1, toClient, 0});
            const short toServer =
                short((c->serverEnded ? 0 : POLLIN) | (c->toServer.isEmpty() ? 0 : POLLOUT));
            watched.push_back({toServer ? c->server : -1, toServer, 0});
        }
        int timeout = 20;
        if (waitsForTheLine && allowance < LeastWorthARead(myRate)) {
            timeout = int(std::clamp<qint64>((LeastWorthARead(myRate) - allowance) * 1000 / myRate, 1, 20));
        }
        ::poll(watched.data(), nfds_t(watched.size()), timeout);
    }
}
