/*
 * Runs a loopback HTTP server: each socket's bytes stay buffered until TakeRequest finds a whole
 * request, which is then logged raw and parsed and passed to Respond. Respond picks the scripted
 * answer, then drops it, parks it in myHeld for ReleaseHeld, or hands it to Send. Send relays to
 * another port through Relay, writes raw bytes, or builds an HTTP/1.0 response with its
 * credential, range and cut-short handling, which Write sends at once or dripped by a timer.
 * VmThreadedHttpServer runs the same server in its own thread's event loop, and its constructor
 * waits until the script has run and the port is known.
 */
#include "support/VmScriptedHttpServer.h"

#include <QPointer>
#include <QSemaphore>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {

// A whole request once its head and the body its Content-Length announces have arrived.
bool TakeRequest(const QByteArray& data, VmScriptedHttpServer::Request& request, qsizetype& length) {
    // Without the blank line that ends the head nothing is parsed, and the caller waits for more
    // bytes.
    const qsizetype headEnd = data.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        return false;
    }
    // Lines are split on '\n' alone; the '\r' left on each is removed by the trimmed() calls
    // below.
    const QList<QByteArray> lines = data.left(headEnd).split('\n');
    const QList<QByteArray> words = lines.value(0).trimmed().split(' ');
    request.method = words.value(0);
    request.target = words.value(1);
    request.version = words.value(2);
    request.headers.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        // colon > 0 drops lines with no colon or with nothing before it.
        if (colon > 0) {
            request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
        }
    }
    // A missing or non-numeric Content-Length gives 0, so such a request is whole as soon as its
    // head is.
    const qsizetype bodyLength = request.Header("Content-Length").toLongLong();
    // Example: with the head ending at 40 and Content-Length 10, 54 bytes are needed; with 50
    // buffered it returns false.
    if (data.size() < headEnd + 4 + bodyLength) {
        return false;
    }
    request.body = data.mid(headEnd + 4, bodyLength);
    // The caller reads exactly this many bytes, leaving any later bytes in the socket.
    length = headEnd + 4 + bodyLength;
    return true;
}

} // namespace

QByteArray VmScriptedHttpServer::Request::Header(const QByteArray& name) const {
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            return header.second;
        }
    }
    return {};
}

QList<QByteArray> VmScriptedHttpServer::Request::HeaderNames() const {
    QList<QByteArray> names;
    for (const auto& header : headers) {
        names.append(header.first);
    }
    return names;
}

VmScriptedHttpServer::VmScriptedHttpServer() {
    myServer.listen(QHostAddress::LocalHost, 0);
    connect(&myServer, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = myServer.nextPendingConnection()) {
            // Parenting the socket to the server ties its lifetime to the server even if it never
            // disconnects.
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                Request request;
                qsizetype length = 0;
                // peek leaves the bytes in the socket, so an incomplete request is parsed again
                // from the start on the next readyRead with the larger buffer.
                if (TakeRequest(socket->peek(socket->bytesAvailable()), request, length)) {
                    myRequests.append(socket->read(length));
                    myParsedRequests.append(request);
                    Respond(socket, request);
                }
            });
            // Deletion is deferred because the signal comes from the socket itself; the QPointers
            // in myHeld go null once it is gone.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QString VmScriptedHttpServer::BaseUrl() const {
    return QStringLiteral("http://127.0.0.1:") + QString::number(myServer.serverPort());
}

QStringList VmScriptedHttpServer::RequestLines() const {
    QStringList lines;
    for (const Request& request : myParsedRequests)
        lines.append(
            QString::fromLatin1(QByteArray(request.method + ' ' + request.target + ' ' + request.version)));
    return lines;
}

int VmScriptedHttpServer::HeldCount() const {
    int count = 0;
    for (const auto& [socket, request] : myHeld) {
        // Both checks are needed: a disconnected socket may not have been deleted yet.
        count += socket && socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    }
    return count;
}

void VmScriptedHttpServer::ReleaseHeld(const Answer& answer) {
    // myHeld is emptied before any answer goes out, so a request held afterwards waits for the
    // next release.
    const QList<QPair<QPointer<QTcpSocket>, Request>> held = std::exchange(myHeld, {});
    for (const auto& [socket, request] : held) {
        if (socket && socket->state() == QAbstractSocket::ConnectedState) {
            Send(socket, request, answer);
        } else if (answer.forwardPort > 0) {
            // A server that has a whole request acts on it even when its client has gone.
            Relay(nullptr, request, answer.forwardPort);
        }
    }
}

void VmScriptedHttpServer::Respond(QTcpSocket* socket, const Request& request) {
    // The query is dropped for the lookup: "GET /a?x=1" matches the key "/a".
    const QByteArray path = request.target.split('?').first();
    const QByteArray method = request.method + ' ';
    // For PUT /a the order is "PUT /a", then "PUT *", then "/a", then myDefault.
    Answer answer =
        myAnswers.value(method + path, myAnswers.value(method + '*', myAnswers.value(path, myDefault)));
    // A silent answer leaves the socket open, with no reply and no entry in myHeld.
    if (answer.silent) {
        return;
    }
    if (answer.held) {
        myHeld.append({QPointer<QTcpSocket>(socket), request});
        return;
    }
    Send(socket, request, answer);
}

void VmScriptedHttpServer::Relay(QTcpSocket* socket, const Request& request, quint16 port) {
    // The request is rebuilt from its parsed parts, with headers in their original order and their
    // values trimmed.
    QByteArray whole = request.method + ' ' + request.target + ' ' + request.version + "\r\n";
    for (const auto& [name, value] : request.headers) {
        whole += name + ": " + value + "\r\n";
    }
    whole += "\r\n" + request.body;
    auto* upstream = new QTcpSocket(this);
    // The client can be null (a released request whose client left) or go away later; the guard
    // then skips writing to it.
    const QPointer<QTcpSocket> client(socket);
    connect(upstream, &QTcpSocket::connected, upstream, [upstream, whole] { upstream->write(whole); });
    connect(upstream, &QTcpSocket::readyRead, upstream, [upstream, client] {
        const QByteArray answer = upstream->readAll();
        if (client) {
            client->write(answer);
        }
    });
    // The server behind closes after its answer (HTTP/1.0), or could not be reached: so does the proxy.
    const QString line = QString::fromLatin1(request.method + ' ' + request.target + ' ' + request.version);
    // close can run twice, from errorOccurred and from disconnected; the shared flag records the
    // line only once.
    const auto close = [this, upstream, client, line, ended = std::make_shared<bool>(false)] {
        // Bytes that arrived together with the close are passed on before the client is
        // disconnected.
        const QByteArray answer = upstream->readAll();
        if (client) {
            client->write(answer);
            client->disconnectFromHost();
        }
        if (!*ended) {
            *ended = true;
            myForwarded.append(line);
        }
        upstream->deleteLater();
    };
    connect(upstream, &QTcpSocket::disconnected, upstream, close);
    connect(upstream, &QTcpSocket::errorOccurred, upstream, close);
    upstream->connectToHost(QHostAddress::LocalHost, port);
}

void VmScriptedHttpServer::Send(QTcpSocket* socket, const Request& request, Answer answer) {
    // Forwarding takes precedence over every other field of the answer.
    if (answer.forwardPort > 0) {
        Relay(socket, request, answer.forwardPort);
        return;
    }
    if (!answer.raw.isEmpty()) {
        Write(socket, {}, answer.raw, answer);
        return;
    }
    // Any mismatch with "Basic " plus the base64 of "user:password" replaces the whole answer with
    // a 401 "denied".
    if (!answer.credentials.isEmpty() &&
        request.Header("Authorization") != QByteArray("Basic " + answer.credentials.toBase64())) {
        answer = Reply(401, "denied");
    }
    QByteArray range;
    // Ranges apply only to a 200, so a 401 that replaced the answer ignores the Range header.
    if (answer.ranges && answer.status == 200) {
        answer.headers.append("Accept-Ranges: bytes");
        range = request.Header("Range");
    }
    if (range.startsWith("bytes=")) {
        const QList<QByteArray> ends = range.mid(6).split('-');
        const qsizetype size = answer.body.size();
        const qsizetype first = ends.value(0).toLongLong();
        const qsizetype last =
            ends.value(1).isEmpty() ? size - 1 : qMin(ends.value(1).toLongLong(), size - 1);
        if (first >= size || last < first) {
            answer = Reply(416, {});
            answer.headers.append("Content-Range: bytes */" + QByteArray::number(size));
        } else {
            answer.status = 206;
            answer.headers.append("Content-Range: bytes " + QByteArray::number(first) + '-' +
                                  QByteArray::number(last) + '/' + QByteArray::number(size));
            answer.body = answer.body.mid(first, last - first + 1);
        }
    }
    QByteArray head = "HTTP/1.0 " + QByteArray::number(answer.status) + " X\r\n";
    if (answer.status == 401) {
        head += "WWW-Authenticate: Basic realm=\"test\"\r\n";
    }
    for (const QByteArray& header : answer.headers) {
        head += header + "\r\n";
    }
    // The length counts the whole body even when cutAfter shortens what is sent, so the client
    // sees a response cut short.
    if (answer.announceLength) {
        head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    }
    const QByteArray body = answer.cutAfter < 0 ? answer.body : answer.body.left(answer.cutAfter);
    Write(socket, head + "\r\n", body, answer);
}

void VmScriptedHttpServer::Write(QTcpSocket* socket, const QByteArray& head, const QByteArray& rest,
                                 const Answer& answer) {
    // Without dripping, head and body go out in one write, and staysOpen decides whether the
    // connection closes.
    if (answer.dripBytes <= 0) {
        socket->write(head + rest);
        if (!answer.staysOpen) {
            socket->disconnectFromHost();
        }
        return;
    }
    socket->write(head);
    // The timer is a child of the socket, so it is deleted with it.
    auto* timer = new QTimer(socket);
    timer->setInterval(answer.dripInterval);
    connect(timer, &QTimer::timeout, socket,
            [socket, timer, rest, bytes = answer.dripBytes, sent = qsizetype(0)]() mutable {
                // A client that has left stops the drip; a drip that completes closes the
                // connection whatever staysOpen says.
                if (socket->state() != QAbstractSocket::ConnectedState) {
                    timer->stop();
                    return;
                }
                socket->write(rest.mid(sent, bytes));
                sent += bytes;
                if (sent >= rest.size()) {
                    timer->stop();
                    socket->disconnectFromHost();
                }
            });
    timer->start();
}

class VmThreadedHttpServer::Thread final : public QThread {
public:
    explicit Thread(const std::function<void(VmScriptedHttpServer&)>& script)
        : myScript(script) {}

    QSemaphore ready;
    QString baseUrl;
    // The server, while the thread runs.
    VmScriptedHttpServer* server = nullptr;

protected:
    void run() override {
        // The server lives on this thread's stack, so its sockets and timers belong to this
        // thread's event loop.
        VmScriptedHttpServer scripted;
        myScript(scripted);
        baseUrl = scripted.BaseUrl();
        server = &scripted;
        // The semaphore is released only after the script has run and baseUrl is set, so the
        // constructor reads both safely.
        ready.release();
        exec();
        server = nullptr;
    }

private:
    std::function<void(VmScriptedHttpServer&)> myScript;
};

VmThreadedHttpServer::VmThreadedHttpServer(const std::function<void(VmScriptedHttpServer&)>& script)
    : myThread(std::make_unique<Thread>(script)) {
    myThread->start();
    // Blocks until run() has set the server up.
    myThread->ready.acquire();
    myBaseUrl = myThread->baseUrl;
}

QStringList VmThreadedHttpServer::RequestLines() const {
    QStringList lines;
    // BlockingQueuedConnection runs the lambda on the server's thread and waits for it, so the
    // lists are read on the thread that changes them.
    QMetaObject::invokeMethod(
        myThread->server, [&lines, server = myThread->server] { lines = server->RequestLines(); },
        Qt::BlockingQueuedConnection);
    return lines;
}

VmThreadedHttpServer::~VmThreadedHttpServer() {
    // quit ends exec in run, which then destroys the server before wait returns.
    myThread->quit();
    myThread->wait();
}
