#include "support/VmScriptedHttpServer.h"

#include <QTcpSocket>
#include <QTimer>

#include <memory>

VmScriptedHttpServer::VmScriptedHttpServer() {
    myServer.listen(QHostAddress::LocalHost, 0);
    connect(&myServer, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = myServer.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                const QByteArray request = socket->peek(socket->bytesAvailable());
                const qsizetype headEnd = request.indexOf("\r\n\r\n");
                // A request with a body (a form post) is answered once the whole body is in.
                if (headEnd >= 0 && request.size() >= headEnd + 4 + ContentLength(request.left(headEnd))) {
                    socket->readAll();
                    myRequests.append(request);
                    Respond(socket, request);
                }
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

qsizetype VmScriptedHttpServer::ContentLength(const QByteArray& head) {
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare("Content-Length", Qt::CaseInsensitive) == 0) {
            return line.mid(colon + 1).trimmed().toLongLong();
        }
    }
    return 0;
}

QString VmScriptedHttpServer::BaseUrl() const {
    return QStringLiteral("http://127.0.0.1:") + QString::number(myServer.serverPort());
}

void VmScriptedHttpServer::Respond(QTcpSocket* socket, const QByteArray& request) {
    const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
    const QByteArray target = words.value(1);
    const QByteArray path = target.split('?').first();
    Answer answer = myAnswers.value(path, Reply(404, "missing"));
    if (answer.silent) {
        return;
    }
    if (!answer.credentials.isEmpty() &&
        !request.contains(QByteArray("\r\nAuthorization: Basic " + answer.credentials.toBase64() + "\r\n"))) {
        answer = Reply(401, "denied");
    }
    QByteArray head = "HTTP/1.0 " + QByteArray::number(answer.status) + " X\r\n";
    if (answer.status == 401) {
        head += "WWW-Authenticate: Basic realm=\"test\"\r\n";
    }
    if (answer.announceLength) {
        head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    }
    const QByteArray body = answer.cutAfter < 0 ? answer.body : answer.body.left(answer.cutAfter);
    if (answer.trickleMs > 0) {
        // One body byte per interval: the answer keeps moving, however long it takes.
        socket->write(head + "\r\n");
        auto* timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        connect(timer, &QTimer::timeout, socket, [socket, timer, body, sent] {
            if (*sent >= body.size()) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(body.mid((*sent)++, 1));
        });
        timer->start(answer.trickleMs);
        return;
    }
    socket->write(head + "\r\n" + body);
    socket->disconnectFromHost();
}
