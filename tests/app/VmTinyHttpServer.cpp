/*
 * Listens on a free localhost port (port 0 lets the system choose; BaseUrl reads it back) and
 * answers each connection once its request headers are complete.
 */
#include "VmTinyHttpServer.h"

#include <QTcpSocket>

VmTinyHttpServer::VmTinyHttpServer() {
    myServer.listen(QHostAddress::LocalHost, 0);
    connect(&myServer, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = myServer.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                const QByteArray request = socket->peek(socket->bytesAvailable());
                // Peeking leaves the bytes buffered until the blank line ending the headers
                // arrives, so a request split over several reads is recorded once; a body is not
                // waited for.
                if (!request.contains("\r\n\r\n")) {
                    return;
                }
                myRequestLines.append(QString::fromLatin1(request.left(request.indexOf("\r\n"))));
                socket->readAll();
                if (mySilent) {
                    return;
                }
                // Content-Length tells the client where the body ends before the close, e.g.
                // Answer(404, "no") sends Content-Length: 2.
                socket->write("HTTP/1.0 " + QByteArray::number(myStatus) + " X\r\nContent-Length: " +
                              QByteArray::number(myBody.size()) + "\r\n\r\n" + myBody);
                socket->disconnectFromHost();
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QString VmTinyHttpServer::BaseUrl() const {
    return QStringLiteral("http://127.0.0.1:") + QString::number(myServer.serverPort());
}

void VmTinyHttpServer::Answer(int status, const QByteArray& body) {
    myStatus = status;
    myBody = body;
}
