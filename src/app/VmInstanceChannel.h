#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>

// Documents handed to the program: the files named on the command line, and those a second start of the
// program passes to the one already running over a local socket (the desktop's "open with" starts a new
// process for each document).
class VmInstanceChannel : public QObject {
    Q_OBJECT
public:
    // The socket defaults to one in the user's runtime folder; tests pass their own name.
    explicit VmInstanceChannel(const QString& socketName = QString(), QObject* parent = nullptr);

    // Hands the documents to a running copy; true when one took them (this start then ends).
    bool HandToRunningInstance(const QStringList& documents);
    // Starts taking documents from later starts; false when a running copy already takes them.
    bool Listen();

    // The absolute paths among the program's arguments (the program name excluded).
    static QStringList DocumentsFromArguments(const QStringList& arguments);

Q_SIGNALS:
    void DocumentsReceived(const QStringList& documents);

private:
    QString mySocketName;
    QLocalServer myServer;
};
