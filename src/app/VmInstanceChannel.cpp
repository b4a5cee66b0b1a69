#include "app/VmInstanceChannel.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QUrl>

namespace {

// A peer that sends more than this is no copy of the program.
constexpr qint64 kMaximumMessage = 1024 * 1024;

// In the user's own runtime folder (mode 0700), not in the shared temporary folder, where another user could
// take the name first and answer in the running program's place.
QString DefaultSocketName() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        QDir().mkpath(folder);
    }
    return QDir(folder).filePath(QStringLiteral("vorl-documents"));
}

// The message is plain text: one encoded file URL per line, then an empty line. File URLs keep any file
// name on one line, line ends in names included.
QByteArray Encode(const QStringList& documents) {
    QByteArray message;
    for (const QString& document : documents) {
        message += QUrl::fromLocalFile(document).toEncoded() + '\n';
    }
    return message + '\n';
}

// The absolute local paths of a complete message; lines that name no absolute local file are dropped.
QStringList Decode(const QByteArray& message) {
    QStringList documents;
    const QList<QByteArray> lines = message.split('\n');
    for (const QByteArray& line : lines) {
        const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
        if (!url.isValid() || !url.isLocalFile() || !url.host().isEmpty()) {
            continue;
        }
        const QString path = url.toLocalFile();
        if (QDir::isAbsolutePath(path)) {
            documents.append(QDir::cleanPath(path));
        }
    }
    return documents;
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
                const QByteArray received = socket->peek(socket->bytesAvailable());
                if (!received.endsWith("\n\n") && received != "\n") {
                    return;
                }
                socket->readAll();
                // One message per connection; anything after it is left unread.
                disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
                socket->write("ok");
                socket->flush();
                Q_EMIT DocumentsReceived(Decode(received));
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
    socket.write(Encode(documents));
    socket.flush();
    while (socket.bytesAvailable() < 2) {
        if (!socket.waitForReadyRead(2000)) {
            return false;
        }
    }
    return socket.read(2) == "ok";
}

bool VmInstanceChannel::Listen() {
    // A copy that answers keeps the name: listening with user-only access would silently replace its
    // socket, so ask first.
    QLocalSocket probe;
    probe.connectToServer(mySocketName);
    if (probe.waitForConnected(500)) {
        return false;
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
