#pragma once

#include "netdisk/VmDiskTools.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

// The program's disk tools: a "virtual mount" that speaks WebDAV over HTTP instead of mounting anything.
// Mount points are folders of its own (nothing is made on the local disk); mounting checks the server's
// folder with PROPFIND and the account's password, paths below a mount point stand for URLs below the disk's
// address, listing is a PROPFIND of depth 1 (one name per entry, hidden names left out as "ls" leaves them),
// "mkdir" is MKCOL, and copies are GET and PUT. An upload goes to a hidden temporary name beside the target
// and is moved over it only once complete, so a broken upload leaves the old document whole. Passwords are
// asked for in a dialog and kept in memory, for the run at most, per disk address; a refused one is
// forgotten. Every request gives up after 30 seconds without progress.
class VmWebDAVTools : public VmDiskTools {
public:
    VmWebDAVTools();
    ~VmWebDAVTools() override;

    void Run(const VmDiskCommand& command, QObject* context,
             std::function<void(const VmDiskResult&)> done) override;
    bool IsDirectory(const QString& path) override;

    // Forgets every mount, mount point and password (tests start from nothing).
    void Reset();

    // Seconds without progress before a request gives up.
    static constexpr int kTimeoutSeconds = 30;
    // Largest folder listing read.
    static constexpr qint64 kMaxListingBytes = 64 * 1024 * 1024;

    // The names a PROPFIND answer of depth 1 lists below the folder, in its order; the folder itself and
    // hidden names (beginning with ".") left out. False for an answer that is no multistatus document.
    static bool ParseListing(const QByteArray& body, const QString& folderPath, QStringList& names);

private:
    struct Mount {
        QString url;
        QString mountPoint;
        QString account;
    };
    using Finish = std::function<void(const VmDiskResult&)>;

    const Mount* MountFor(const QString& path) const;
    // The URL a path below a mount point stands for; empty when the path is below none.
    QString UrlFor(const QString& path, const Mount** mount = nullptr) const;
    void MakeFolder(const QString& path, Finish finish);
    void MountDisk(const VmDiskCommand& command, Finish finish);
    void ListMounts(Finish finish);
    void Unmount(const QString& path, Finish finish);
    void RemoveFolder(const QString& path, Finish finish);
    void ListFolder(const QString& path, Finish finish);
    void CopyToDisk(const QString& local, const QString& remote, Finish finish);
    void CopyFromDisk(const QString& remote, const QString& local, Finish finish);

    QSet<QString> myFolders;
    QList<Mount> myMounts;
    QHash<QString, QString> myPasswords;
};
