#include "support/VmScriptedHttpServer.h"

#include <QTcpSocket>

VmScriptedHttpServer::VmScriptedHttpServer() {
    myServer.listen(QHostAddress::LocalHost, 0);
    connect(&myServer, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = myServer.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                const QByteArray request = socket->peek(socket->bytesAvailable());
                if (request.contains("\r\n\r\n")) {
                    socket->readAll();
                    myRequests.append(request);
                    Respond(socket, request);
                }
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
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
    socket->write(head + "\r\n" + body);
    socket->disconnectFromHost();
}
