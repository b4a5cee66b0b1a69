#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;

// The tools the network disk driver runs, one at a time: making and removing folders, mounting a WebDAV
// disk, listing the mounts, unmounting, listing a folder and copying a file to or from it. Each command keeps
// the line a shell would run (for logs, messages and tests) beside its plain arguments, so an implementation
// never parses a command line. The program's implementation speaks WebDAV itself (VmWebDAVTools.h); tests
// install a recording one.
enum class VmDiskTool {
    MakeFolder,
    MountWebDAV,
    ListMounts,
    Unmount,
    RemoveFolder,
    ListFolder,
    CopyToDisk,
    CopyFromDisk
};

struct VmDiskCommand {
    VmDiskTool tool = VmDiskTool::ListMounts;
    // The command line as a shell would run it, paths escaped.
    QString line;
    // The unescaped arguments in the line's order: a folder; a URL and a mount point; a local file and a
    // path on the disk (CopyToDisk); a path on the disk and a local file (CopyFromDisk).
    QStringList arguments;
    // MountWebDAV: the account, which is also the user name the server is asked to accept.
    QString account;
    // CopyToDisk, CopyFromDisk: told the bytes copied so far and the whole size (0 while unknown), from the
    // event loop, a few times a second while a copy moves.
    std::function<void(qint64 done, qint64 total)> progress;
    // CopyFromDisk: the largest file taken, in bytes; a larger one fails as TooLarge, the rest not waited
    // for. -1 for any size.
    qint64 maxBytes = -1;
};

// Why a tool failed, where the tool can tell: the server refused the name or the password, the server did
// not answer (nothing at the address, or nothing arriving in time), the user cancelled the password dialog,
// or a copy from the disk was larger than the largest collection the program takes from the network.
enum class VmDiskCause { Other, Refused, NoAnswer, Cancelled, TooLarge };

// One mounted disk as the mount list gives it: what is mounted (a URL) and where (no final "/").
struct VmMountEntry {
    QString source;
    QString mountPoint;
};

struct VmDiskResult {
    int exitCode = 0;
    VmDiskCause cause = VmDiskCause::Other;
    // What the tool printed.
    QString output;
    // ListMounts: the mounts, one entry each.
    QList<VmMountEntry> mounts;
    // ListFolder: the entries, one name each, in the server's order.
    QStringList names;
};

class VmDiskTools {
public:
    virtual ~VmDiskTools();

    // Starts the command. `done` runs later on the event loop with the result, unless `context` is destroyed
    // first; it is never called from inside Run.
    virtual void Run(const VmDiskCommand& command, QObject* context,
                     std::function<void(const VmDiskResult&)> done) = 0;
    // Whether the path names a folder, mount points included; runs no command.
    virtual bool IsDirectory(const QString& path) = 0;
    // Ends at once every command started for `context`, calling none of their `done`: a copy leaves the old
    // document and no part of the new one behind, and what the context mounted is gone.
    virtual void Abort(QObject* context) = 0;
    // Runs `done` once what commands ended by Abort still do on the server has ended (an upload the server
    // held whole runs to the end of its exchange, and what it left there is removed), or at the tools' own
    // bound, whichever comes first; at once when nothing is left. The program's end waits for it: ended with
    // the program, that work would leave a hidden copy of a whole document on the server.
    virtual void AwaitStopped(std::function<void()> done);

    // The program's tools, or the replacement a test installed.
    static VmDiskTools& Current();
    // nullptr goes back to the program's tools; answers the replacement it displaced.
    static VmDiskTools* Replace(VmDiskTools* replacement);
};
