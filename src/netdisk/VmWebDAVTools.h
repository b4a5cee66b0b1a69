#pragma once

#include "netdisk/VmDavRequest.h"
#include "netdisk/VmDiskTools.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

// The program's disk tools: a "virtual mount" that speaks WebDAV over HTTP instead of mounting anything.
// Mount points are folders of its own (nothing is made on the local disk); mounting checks the server's
// folder with PROPFIND and the account's password, paths below a mount point stand for URLs below the disk's
// address, listing is a PROPFIND of depth 1 (one name per entry, hidden names left out and the rest sorted
// as "ls" sorts them; the answer read on a thread of the pool, so that no listing holds the window however
// long it is, and within bounds whatever the server sends: VmPropfindReader.h), "mkdir" is MKCOL (missing
// parents made one level at a time), and copies are GET and PUT. An upload goes to a hidden temporary name
// beside the target, is moved over it only once complete, and counts only when the server then reports the
// target at the size sent, so a broken or swallowed upload leaves the old document whole and is told as a
// failure. A hidden upload never stays behind: one stopped or failed before the server took its whole body is
// cut off (its connection reset, so what still waited in this machine's socket never reaches the server) and
// removed; one the server already holds whole may still be stored however the connection ends, so its
// exchange runs to its end and the hidden name is removed after it, the program's end waiting for that within
// the tools' bound (AwaitStopped: their slow span and connection time-out); and whatever this program left in
// a folder all the same (a server that outlasted the bound) is removed at its next upload to that folder. A
// download goes beside its target first and is capped at the size of the largest collection the program takes
// from the network. Passwords are asked for in a dialog and kept in memory, for the run at most, per disk
// address; a refused one is forgotten. A transfer slower than kSlowBytesPerSecond over the slow span
// (counting what the server has taken, not what this machine's socket buffers took), or a server silent for
// as long, ends as a failure; a server silent once it has a whole upload, only when kSlowBytesPerSecond
// would have carried the upload by then (a tunnel or proxy between may have taken it at once, and still be
// carrying it). An aborted command leaves nothing behind on either side.
class VmWebDAVTools : public VmDiskTools {
public:
    // `slowSeconds`: the slow span of every request these tools make, `connectSeconds` the time each waits
    // for its connection (the program's are kSlowSeconds and kTimeoutSeconds).
    VmWebDAVTools(int slowSeconds, int connectSeconds);
    ~VmWebDAVTools() override;

    void Run(const VmDiskCommand& command, QObject* context,
             std::function<void(const VmDiskResult&)> done) override;
    bool IsDirectory(const QString& path) override;
    void Abort(QObject* context) override;
    // It waits no longer than these tools' slow span, in which a server that sends nothing has its exchange
    // ended (unless it holds a whole upload, which may take it longer to answer), and then their connection
    // time-out, for the removal after it. However slowly a server goes on, the program's end waits no longer;
    // a hidden upload it stores after the end stays until the next upload to its folder.
    void AwaitStopped(std::function<void()> done) override;

    // Forgets every mount, mount point and password and ends every command (tests start from nothing).
    void Reset();
    // The slow span of every request these tools make, and the time each waits for its connection.
    int SlowSeconds() const { return mySlowSeconds; }
    int ConnectSeconds() const { return myConnectSeconds; }

    // Seconds to wait for a connection.
    static constexpr int kTimeoutSeconds = 30;
    // A transfer moving fewer bytes a second than this over the slow span ends as a failure.
    static constexpr int kSlowBytesPerSecond = 1024;
    static constexpr int kSlowSeconds = 60;
    // Most hidden uploads left behind earlier that one upload removes from its folder.
    static constexpr int kMaxStaleUploads = 64;

    // How the hidden name of an upload of this program begins: ".vorl-upload-", a mark of this user's
    // program on this machine (which tells nobody who it is), "-". Uploads of other machines or users carry
    // other marks and are left alone: they may be on their way.
    static QString UploadPrefix();

    // The order of a listing: names compared without regard to case, equal ones by their characters' code
    // points.
    static void SortNames(QStringList& names);

private:
    struct Mount {
        QString url;
        QString mountPoint;
        QString account;
        QObject* owner = nullptr;
    };
    struct Operation;
    using OperationPtr = std::shared_ptr<Operation>;
    using Finish = std::function<void(const VmDiskResult&)>;

    // Sends a request of these tools, with their slow span and connection time-out.
    VmHttpClient* Send(const VmDavRequest& request, std::function<void(const VmDavReply&)> done) const;
    const Mount* MountFor(const QString& path) const;
    // The URL a path below a mount point stands for; empty when the path is below none.
    QString UrlFor(const QString& path, const Mount** mount = nullptr) const;
    void MakeFolder(const OperationPtr& op, const QString& path, Finish finish);
    void MakeRemoteFolder(const OperationPtr& op, const QString& url, const Mount& mount, bool withParents,
                          Finish finish);
    void MountDisk(const OperationPtr& op, const VmDiskCommand& command, Finish finish);
    void ListMounts(Finish finish);
    void Unmount(const QString& path, Finish finish);
    void RemoveFolder(const QString& path, Finish finish);
    void ListFolder(const OperationPtr& op, const QString& path, Finish finish);
    void CopyToDisk(const OperationPtr& op, const VmDiskCommand& command, Finish finish);
    // Removes the hidden uploads this program left in the folder earlier, then runs `next` (also when the
    // server would not list the folder or remove one: the upload goes on regardless).
    void RemoveStaleUploads(const OperationPtr& op, const QString& folderUrl, std::function<void()> next);
    void RemoveUploads(const OperationPtr& op, QStringList urls, std::function<void()> next);
    void Upload(const OperationPtr& op, const VmDiskCommand& command, const QString& target, Finish finish);
    // Runs `read` (handed the operation's stop flag) on a thread of the pool, then `then` with its result on
    // the event loop, unless the operation was aborted meanwhile.
    template <typename Read, typename Then> void ReadOffThread(const OperationPtr& op, Read read, Then then);
    // Removes the operation's hidden upload from the server, if it has one.
    void Discard(const OperationPtr& op);
    // The exchange of an upload stopped while the server held it whole has ended: what it left goes.
    void SettleStopped(const OperationPtr& op, bool moved);
    // Tells those waiting in AwaitStopped once no stopped upload runs and no removal is on its way.
    void NotifyIfSettled();
    void CopyFromDisk(const OperationPtr& op, const VmDiskCommand& command, Finish finish);
    void Forget(const OperationPtr& op);

    const int mySlowSeconds;
    const int myConnectSeconds;
    // Mount-point folders and who made them.
    QHash<QString, QObject*> myFolders;
    QList<Mount> myMounts;
    QHash<QString, QString> myPasswords;
    QList<OperationPtr> myOperations;
    // Uploads stopped while the server held them whole, running to the end of their exchange.
    QList<OperationPtr> myStopped;
    // Removals of hidden uploads sent and not yet answered.
    int myRemovals = 0;
    // Those waiting for the stopped uploads and the removals to end, each called once.
    QList<std::function<void()>> myAwaiting;
    // The hidden names of this run's uploads that may still be on their way or about to be removed: the
    // removal of stale uploads leaves them alone.
    QSet<QString> myLiveUploads;
};
