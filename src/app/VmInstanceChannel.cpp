#include "app/VmInstanceChannel.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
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
    , mySocketName(socketName.isEmpty() ? DefaultSocketName() : socketName)
    , myLock(QDir(QDir::tempPath()).absoluteFilePath(mySocketName) + QStringLiteral(".lock")) {
    // Only a dead owner makes the lock stale, never its age: a copy may run for weeks.
    myLock.setStaleLockTime(0);
    // Only the same user may hand over documents.
    myServer.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&myServer, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = myServer.nextPendingConnection()) {
            Accept(socket);
        }
    });
}

void VmInstanceChannel::Accept(QLocalSocket* socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (*myConnections >= kMaximumConnections) {
        socket->abort();
        return;
    }
    ++*myConnections;
    connect(socket, &QObject::destroyed, [connections = myConnections] { --*connections; });
    auto* idle = new QTimer(socket);
    idle->setSingleShot(true);
    connect(idle, &QTimer::timeout, socket, &QLocalSocket::abort);
    idle->start(kIdleMilliseconds);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, idle] {
        if (socket->bytesAvailable() > kMaximumMessage) {
            socket->abort();
            return;
        }
        idle->start(kIdleMilliseconds);
        const QByteArray received = socket->peek(socket->bytesAvailable());
        if (!received.endsWith("\n\n") && received != "\n") {
            return;
        }
        socket->readAll();
        // One message per connection; anything after it is left unread.
        disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
        if (myWaiting.size() >= kMaximumWaiting) {
            socket->abort();
            return;
        }
        socket->write("ok");
        socket->flush();
        myWaiting.append(Decode(received));
        // Delivered from the event loop, not inside this socket's signal: a message box shown for the
        // documents may stay up past the idle time, and the socket must be free to go meanwhile.
        QTimer::singleShot(0, this, &VmInstanceChannel::DeliverWaiting);
    });
}

void VmInstanceChannel::DeliverWaiting() {
    if (myDelivering) {
        return;
    }
    myDelivering = true;
    while (!myWaiting.isEmpty()) {
        Q_EMIT DocumentsReceived(myWaiting.takeFirst());
    }
    myDelivering = false;
}

bool VmInstanceChannel::OtherCopyRuns() const {
    if (myLock.isLocked()) {
        return false;
    }
    QLockFile probe(myLock.fileName());
    probe.setStaleLockTime(0);
    if (probe.tryLock(0)) {
        probe.unlock();
        return false;
    }
    return probe.error() == QLockFile::LockFailedError;
}

bool VmInstanceChannel::HandToRunningInstance(const QStringList& documents, int patience) {
    QDeadlineTimer deadline(patience);
    while (OtherCopyRuns()) {
        QLocalSocket socket;
        socket.connectToServer(mySocketName);
        if (!socket.waitForConnected(500)) {
            // The copy has its lock but not yet its socket.
            if (deadline.hasExpired()) {
                return false;
            }
            QThread::msleep(100);
            continue;
        }
        socket.write(Encode(documents));
        socket.flush();
        // The copy answers when its event loop is free again.
        while (socket.bytesAvailable() < 2 && socket.state() == QLocalSocket::ConnectedState) {
            if (!socket.waitForReadyRead(500) && (deadline.hasExpired() || !OtherCopyRuns())) {
                return false;
            }
        }
        return socket.read(2) == "ok";
    }
    return false;
}

bool VmInstanceChannel::Listen() {
    // The lock decides which copy runs, not whether a socket answers in time: a busy copy answers late.
    if (!myLock.isLocked() && !myLock.tryLock(0)) {
        return false;
    }
    // A socket left behind by a copy that crashed: its lock is gone with it, so the socket can go.
    QLocalServer::removeServer(mySocketName);
    return myServer.listen(mySocketName);
}

void VmInstanceChannel::LetGo() {
    myServer.close();
    myWaiting.clear();
    if (myLock.isLocked()) {
        myLock.unlock();
    }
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
