#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QStringList>

#include <memory>

// Documents handed to the program: the files named on the command line, and those a second start of the
// program passes to the one already running over a local socket (the desktop's "open with" starts a new
// process for each document).
class VmInstanceChannel : public QObject {
    Q_OBJECT
public:
    // The socket defaults to one in the user's runtime folder; tests pass their own name.
    explicit VmInstanceChannel(const QString& socketName = QString(), QObject* parent = nullptr);

    // Connections idle this long without a complete message are closed, and no more than
    // kMaximumConnections are open at once: a peer cannot hold the program's descriptors.
    static constexpr int kIdleMilliseconds = 5000;
    static constexpr int kMaximumConnections = 32;
    // Hand-overs waiting while an earlier one is being opened (a message box up); more are refused.
    static constexpr qsizetype kMaximumWaiting = 100;

    // Hands the documents to the running copy; true when it took them (this start then ends). A copy busy for
    // a while still gets them when it is free: this waits while that copy holds the lock, up to `patience`
    // milliseconds. False at once when no copy runs.
    bool HandToRunningInstance(const QStringList& documents, int patience = 60000);
    // Takes the lock that makes this the running copy and starts taking documents from later starts; false
    // when a running copy already holds it.
    bool Listen();
    // Stops taking documents and lets go of the lock for good: a later start runs on its own. For a program
    // that is ending, which would drop what it were handed.
    void LetGo();

    // The absolute paths among the program's arguments (the program name excluded).
    static QStringList DocumentsFromArguments(const QStringList& arguments);

Q_SIGNALS:
    void DocumentsReceived(const QStringList& documents);

private:
    void Accept(class QLocalSocket* socket);
    // Emits the waiting hand-overs one after another; one that arrives while an earlier one is being opened
    // waits for this loop instead of being opened inside that one's message box.
    void DeliverWaiting();
    // Whether another process holds the lock now.
    bool OtherCopyRuns() const;

    QString mySocketName;
    QLocalServer myServer;
    QLockFile myLock;
    QList<QStringList> myWaiting;
    bool myDelivering = false;
    // Shared with the connections, which may outlive this object's members while it is taken down.
    std::shared_ptr<int> myConnections = std::make_shared<int>(0);
};
