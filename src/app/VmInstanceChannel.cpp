#include "app/VmInstanceChannel.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>

namespace {

// A peer that sends more than this is no copy of the program.
constexpr qint64 kMaximumMessage = 1024 * 1024;

QString DefaultSocketName() {
    return QStringLiteral("vorl-documents-") + QDir::home().dirName();
}

} // namespace

VmInstanceChannel::VmInstanceChannel(const QString& socketName, QObject* parent)
    : QObject(parent)
    , mySocketName(socketName.isEmpty() ? DefaultSocketName() : socketName) {
    // Only the same user may hand over documents.
    myServer.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&myServer, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = myServer.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->bytesAvailable() > kMaximumMessage) {
                    socket->abort();
                    return;
                }
                QDataStream stream(socket);
                stream.startTransaction();
                QStringList documents;
                stream >> documents;
                if (!stream.commitTransaction()) {
                    return;
                }
                socket->write("ok");
                socket->flush();
                Q_EMIT DocumentsReceived(documents);
            });
        }
    });
}

bool VmInstanceChannel::HandToRunningInstance(const QStringList& documents) {
    QLocalSocket socket;
    socket.connectToServer(mySocketName);
    if (!socket.waitForConnected(500)) {
        return false;
    }
    QDataStream stream(&socket);
    stream << documents;
    socket.flush();
    while (socket.bytesAvailable() < 2) {
        if (!socket.waitForReadyRead(2000)) {
            return false;
        }
    }
    return socket.read(2) == "ok";
}

bool VmInstanceChannel::Listen() {
    if (myServer.listen(mySocketName)) {
        return true;
    }
    // A socket left behind by a copy that crashed: nobody answered on it, so it can go.
    QLocalServer::removeServer(mySocketName);
    return myServer.listen(mySocketName);
}

QStringList VmInstanceChannel::DocumentsFromArguments(const QStringList& arguments) {
    QStringList documents;
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        const QString& argument = arguments.at(index);
        if (argument.startsWith(u'-')) {
            continue;
        }
        documents.append(QFileInfo(argument).absoluteFilePath());
    }
    return documents;
}
