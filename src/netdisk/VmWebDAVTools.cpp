#include "netdisk/VmWebDAVTools.h"

#include "core/VmWorkPool.h"
#include "net/VmHttpClient.h"
#include "netdisk/DiskPasswordWindow.h"
#include "netdisk/VmDavRequest.h"
#include "netdisk/VmPropfindReader.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <optional>
#include <utility>

namespace {

QString WithoutFinalSlash(const QString& path) {
    QString plain = path;
    while (plain.size() > 1 && plain.endsWith(u'/')) {
        plain.chop(1);
    }
    return plain;
}

VmDiskResult Failure(const QString& output, int exitCode = 1) {
    VmDiskResult result;
    result.exitCode = exitCode;
    result.output = output;
    return result;
}

VmDiskResult Success(const QString& output = QString()) {
    VmDiskResult result;
    result.output = output;
    return result;
}

// What the tools print for an answer that is not the expected one.
QString DescribeFailure(const VmDavReply& reply) {
    if (!reply.error.isEmpty()) {
        return reply.error + u'\n';
    }
    switch (reply.status) {
    case 401:
    case 403:
        return QStringLiteral("Permission denied (HTTP %1)\n").arg(reply.status);
    case 404:
    case 409:
        return QStringLiteral("No such file or directory (HTTP %1)\n").arg(reply.status);
    case 405:
        return QStringLiteral("File exists (HTTP %1)\n").arg(reply.status);
    default:
        return QStringLiteral("Input/output error (HTTP %1)\n").arg(reply.status);
    }
}

// A failure of the tool, told with the reason of the answer.
VmDiskResult FailureFor(const QString& tool, const VmDavReply& reply) {
    VmDiskResult result = Failure(tool + QStringLiteral(": ") + DescribeFailure(reply));
    if (reply.noAnswer) {
        result.cause = VmDiskCause::NoAnswer;
    } else if (reply.tooLarge) {
        result.cause = VmDiskCause::TooLarge;
    } else if (reply.status == 401 || reply.status == 403) {
        result.cause = VmDiskCause::Refused;
    }
    return result;
}

// A 2xx status that came with its whole answer: one cut off or given up after its status line is no
// success.
bool IsSuccess(const VmDavReply& reply) {
    return reply.error.isEmpty() && reply.status >= 200 && reply.status < 300;
}

// The folder a URL stands in ("http://h/a/b/" for "http://h/a/b/c" and for "http://h/a/b/c/").
QString ParentUrl(const QString& url) {
    const QString plain = url.endsWith(u'/') ? url.chopped(1) : url;
    return plain.left(plain.lastIndexOf(u'/') + 1);
}

} // namespace

// One command on its way: its context, the request it runs, and what an abort must remove.
struct VmWebDAVTools::Operation {
    QObject* context = nullptr;
    QPointer<QObject> guard;
    std::function<void(const VmDiskResult&)> done;
    // The last step ran; the result waits for the event loop.
    bool ended = false;
    bool aborted = false;
    QPointer<VmHttpClient> request;
    // An upload under its hidden name on the server, and who may remove it.
    QString partialUrl;
    QString account;
    QString password;
    // The upload's size; whether the request under way is the move of the whole upload into place.
    qint64 uploadSize = 0;
    bool moving = false;
    // A download's file beside its target.
    QString partialFile;
    // Set when the command is aborted: a reading of an answer still running on the pool ends early.
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
};

template <typename Read, typename Then>
void VmWebDAVTools::ReadOffThread(const OperationPtr& op, Read read, Then then) {
    using Result = std::invoke_result_t<Read, const std::atomic<bool>&>;
    op->request = nullptr;
    if (!op->guard) {
        Forget(op);
        return;
    }
    // The watcher goes with whoever asked; the reading itself ends soon after an abort.
    auto* watcher = new QFutureWatcher<Result>(op->guard.data());
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [op, watcher, then = std::move(then)]() mutable {
                         watcher->deleteLater();
                         if (!op->aborted) {
                             then(watcher->future().takeResult());
                         }
                     });
    watcher->setFuture(QtConcurrent::run(
        VmWorkPool(), [read = std::move(read), stop = op->stop]() -> Result { return read(*stop); }));
}

VmWebDAVTools::VmWebDAVTools(int slowSeconds, int connectSeconds)
    : mySlowSeconds(slowSeconds)
    , myConnectSeconds(connectSeconds) {}

VmWebDAVTools::~VmWebDAVTools() = default;

VmHttpClient* VmWebDAVTools::Send(const VmDavRequest& request,
                                  std::function<void(const VmDavReply&)> done) const {
    return VmDavRequest::Send(request, mySlowSeconds, myConnectSeconds, std::move(done));
}

void VmWebDAVTools::Reset() {
    const QList<OperationPtr> operations = myOperations;
    for (const OperationPtr& op : operations) {
        Abort(op->context);
    }
    // As if the program had ended: stopped uploads are cut off where they are, and nobody removes them.
    for (const OperationPtr& op : std::as_const(myStopped)) {
        VmDavRequest::Abort(op->request);
        op->request = nullptr;
        op->partialUrl.clear();
    }
    myStopped.clear();
    myLiveUploads.clear();
    myFolders.clear();
    myMounts.clear();
    myPasswords.clear();
    NotifyIfSettled();
}

void VmWebDAVTools::Run(const VmDiskCommand& command, QObject* context,
                        std::function<void(const VmDiskResult&)> done) {
    auto op = std::make_shared<Operation>();
    op->context = context;
    op->guard = context;
    op->done = std::move(done);
    myOperations.append(op);
    // Results always arrive on a later turn of the event loop, and never for a context that went away or
    // aborted meanwhile.
    Finish finish = [this, op](const VmDiskResult& result) {
        if (op->ended || op->aborted) {
            return;
        }
        op->ended = true;
        op->request = nullptr;
        if (!op->guard) {
            Forget(op);
            return;
        }
        QMetaObject::invokeMethod(
            op->guard.data(),
            [this, op, result] {
                if (op->aborted) {
                    return;
                }
                Forget(op);
                if (op->guard) {
                    op->done(result);
                }
            },
            Qt::QueuedConnection);
    };
    const QStringList& arguments = command.arguments;
    const auto argument = [&arguments](int index) {
        return index < arguments.size() ? arguments[index] : QString();
    };
    switch (command.tool) {
    case VmDiskTool::MakeFolder:
        MakeFolder(op, argument(0), std::move(finish));
        return;
    case VmDiskTool::MountWebDAV:
        MountDisk(op, command, std::move(finish));
        return;
    case VmDiskTool::ListMounts:
        ListMounts(std::move(finish));
        return;
    case VmDiskTool::Unmount:
        Unmount(argument(0), std::move(finish));
        return;
    case VmDiskTool::RemoveFolder:
        RemoveFolder(argument(0), std::move(finish));
        return;
    case VmDiskTool::ListFolder:
        ListFolder(op, argument(0), std::move(finish));
        return;
    case VmDiskTool::CopyToDisk:
        CopyToDisk(op, command, std::move(finish));
        return;
    case VmDiskTool::CopyFromDisk:
        CopyFromDisk(op, command, std::move(finish));
        return;
    }
    finish(Failure(QStringLiteral("unknown tool\n")));
}

void VmWebDAVTools::Forget(const OperationPtr& op) {
    myOperations.removeOne(op);
}

void VmWebDAVTools::Abort(QObject* context) {
    const QList<OperationPtr> operations = myOperations;
    for (const OperationPtr& op : operations) {
        if (op->context != context) {
            continue;
        }
        op->aborted = true;
        op->stop->store(true);
        VmHttpClient* running = op->request;
        const bool heldWhole = !op->partialUrl.isEmpty() && running && running->IsRunning() &&
                               (op->moving || running->BodyBytesTaken() >= op->uploadSize);
        if (heldWhole) {
            // The server has the whole upload and may store it (or move it into place) however the
            // connection ends: a removal sent now could come before it. The exchange runs to its end, with
            // nobody waiting for it (nor told how far it got: whoever asked may be gone), and what it left is
            // removed then.
            QObject::disconnect(running, &VmHttpClient::Moved, nullptr, nullptr);
            myStopped.append(op);
        } else {
            // Cut off before the server took its whole body (the connection reset, so what still waited in
            // this machine's socket never reaches it), the upload cannot be stored, and its exchange has
            // ended; what a server may have kept of it goes now (and should it outlive the program, the next
            // upload here removes it).
            VmDavRequest::Abort(running);
            op->request = nullptr;
            Discard(op);
        }
        if (!op->partialFile.isEmpty()) {
            QFile::remove(op->partialFile);
        }
        Forget(op);
    }
    myMounts.removeIf([context](const Mount& mount) { return mount.owner == context; });
    myFolders.removeIf(
        [context](const QHash<QString, QObject*>::iterator it) { return it.value() == context; });
}

bool VmWebDAVTools::IsDirectory(const QString& path) {
    const QString plain = WithoutFinalSlash(path);
    if (myFolders.contains(plain)) {
        return true;
    }
    for (const Mount& mount : myMounts) {
        if (mount.mountPoint == plain) {
            return true;
        }
    }
    return false;
}

const VmWebDAVTools::Mount* VmWebDAVTools::MountFor(const QString& path) const {
    const QString plain = WithoutFinalSlash(path);
    for (const Mount& mount : myMounts) {
        if (plain == mount.mountPoint || plain.startsWith(mount.mountPoint + u'/')) {
            return &mount;
        }
    }
    return nullptr;
}

QString VmWebDAVTools::UrlFor(const QString& path, const Mount** found) const {
    const Mount* mount = MountFor(path);
    if (found) {
        *found = mount;
    }
    if (!mount) {
        return QString();
    }
    const QString below = WithoutFinalSlash(path).mid(mount->mountPoint.size() + 1);
    QString url = mount->url;
    const QStringList segments = below.split(u'/', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (i > 0) {
            url += u'/';
        }
        url += QString::fromLatin1(QUrl::toPercentEncoding(segments[i]));
    }
    if (path.endsWith(u'/') && !url.endsWith(u'/')) {
        url += u'/';
    }
    return url;
}

void VmWebDAVTools::MakeFolder(const OperationPtr& op, const QString& path, Finish finish) {
    const Mount* mount = nullptr;
    const QString url = UrlFor(path, &mount);
    if (mount) {
        if (WithoutFinalSlash(path) == mount->mountPoint) {
            finish(Failure(QStringLiteral("mkdir: File exists\n")));
            return;
        }
        MakeRemoteFolder(op, url, *mount, true, std::move(finish));
        return;
    }
    const QString plain = WithoutFinalSlash(path);
    if (!plain.startsWith(QStringLiteral("/Volumes/")) || plain.mid(9).isEmpty() ||
        plain.mid(9).contains(u'/')) {
        finish(Failure(QStringLiteral("mkdir: Permission denied\n")));
        return;
    }
    if (myFolders.contains(plain)) {
        finish(Failure(QStringLiteral("mkdir: File exists\n")));
        return;
    }
    myFolders.insert(plain, op->context);
    finish(Success());
}

void VmWebDAVTools::MakeRemoteFolder(const OperationPtr& op, const QString& url, const Mount& mount,
                                     bool withParents, Finish finish) {
    const QString password = myPasswords.value(mount.url);
    op->request = Send(VmDavRequest::Make(QStringLiteral("MKCOL"), url, mount.account, password),
                       [this, op, url, mount, withParents, finish](const VmDavReply& reply) {
                           if (op->aborted) {
                               return;
                           }
                           const QString parent = ParentUrl(url);
                           // 409: a folder above is missing. Each is made in turn, down from the first that
                           // exists; the disk's own folder exists, the mount found it.
                           if (reply.status == 409 && withParents && parent.size() > mount.url.size() &&
                               parent.startsWith(mount.url)) {
                               MakeRemoteFolder(op, parent, mount, true,
                                                [this, op, url, mount, finish](const VmDiskResult&) {
                                                    MakeRemoteFolder(op, url, mount, false, finish);
                                                });
                               return;
                           }
                           finish(IsSuccess(reply) ? Success() : FailureFor(QStringLiteral("mkdir"), reply));
                       });
}

void VmWebDAVTools::MountDisk(const OperationPtr& op, const VmDiskCommand& command, Finish finish) {
    const QString url = command.arguments.value(0);
    const QString mountPoint = WithoutFinalSlash(command.arguments.value(1));
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.host().isEmpty() || (scheme != u"http" && scheme != u"https")) {
        finish(Failure(QStringLiteral("mount_webdav: no WebDAV address\n")));
        return;
    }
    if (!myFolders.contains(mountPoint) ||
        std::any_of(myMounts.cbegin(), myMounts.cend(),
                    [&mountPoint](const Mount& mount) { return mount.mountPoint == mountPoint; })) {
        finish(Failure(QStringLiteral("mount_webdav: mount point unavailable\n")));
        return;
    }
    QString password = myPasswords.value(url);
    if (password.isEmpty()) {
        const std::optional<QString> given = DiskPasswordWindow::Ask(command.account, url);
        // The dialog ran its own loop: the command may have been aborted meanwhile.
        if (op->aborted) {
            return;
        }
        if (!given) {
            VmDiskResult cancelled = Failure(QStringLiteral("mount_webdav: cancelled\n"));
            cancelled.cause = VmDiskCause::Cancelled;
            finish(cancelled);
            return;
        }
        password = *given;
    }
    VmDavRequest request = VmDavRequest::Make(QStringLiteral("PROPFIND"), url, command.account, password);
    request.headers = {{QStringLiteral("Depth"), QStringLiteral("0")}};
    op->request = Send(request, [this, op, url, mountPoint, account = command.account, password,
                                 finish](const VmDavReply& reply) {
        if (op->aborted) {
            return;
        }
        if (reply.status == 401 || reply.status == 403) {
            myPasswords.remove(url);
        }
        if (reply.status != 207 || !reply.error.isEmpty()) {
            finish(FailureFor(QStringLiteral("mount_webdav"), reply));
            return;
        }
        // The mount point may have been taken while the server answered.
        if (MountFor(mountPoint)) {
            finish(Failure(QStringLiteral("mount_webdav: mount point unavailable\n")));
            return;
        }
        myPasswords.insert(url, password);
        myMounts.append({url, mountPoint, account, op->context});
        finish(Success());
    });
}

void VmWebDAVTools::ListMounts(Finish finish) {
    VmDiskResult result;
    for (const Mount& mount : myMounts) {
        result.mounts.append({mount.url, mount.mountPoint});
        result.output += mount.url + QStringLiteral(" on ") + mount.mountPoint +
                         QStringLiteral(" (webdav, nodev, noexec, nosuid)\n");
    }
    finish(result);
}

void VmWebDAVTools::Unmount(const QString& path, Finish finish) {
    const QString plain = WithoutFinalSlash(path);
    for (qsizetype i = 0; i < myMounts.size(); ++i) {
        if (myMounts[i].mountPoint == plain) {
            myMounts.removeAt(i);
            finish(Success());
            return;
        }
    }
    finish(Failure(QStringLiteral("umount: ") + plain + QStringLiteral(": not currently mounted\n")));
}

void VmWebDAVTools::RemoveFolder(const QString& path, Finish finish) {
    const QString plain = WithoutFinalSlash(path);
    if (MountFor(plain)) {
        finish(Failure(QStringLiteral("rmdir: ") + plain + QStringLiteral(": Resource busy\n")));
        return;
    }
    if (!myFolders.remove(plain)) {
        finish(Failure(QStringLiteral("rmdir: ") + plain + QStringLiteral(": No such file or directory\n")));
        return;
    }
    finish(Success());
}

QString VmWebDAVTools::UploadPrefix() {
    static const QString prefix = []() -> QString {
        // The machine's id and the user's settings folder, as a digest: the same for every run of this
        // user's program here, another for any other, and no name or path goes to the server.
        QByteArray who = QSysInfo::machineUniqueId();
        if (who.isEmpty()) {
            who = QSysInfo::machineHostName().toUtf8();
        }
        who += '\n' + QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toUtf8();
        const QByteArray mark = QCryptographicHash::hash(who, QCryptographicHash::Sha256).toHex().left(12);
        return QStringLiteral(".vorl-upload-") + QString::fromLatin1(mark) + u'-';
    }();
    return prefix;
}

void VmWebDAVTools::SortNames(QStringList& names) {
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int blind = a.compare(b, Qt::CaseInsensitive);
        if (blind != 0) {
            return blind < 0;
        }
        // UTF-16 order puts U+E000 to U+FFFF after the characters beyond U+FFFF: code points do not.
        return a.toUcs4() < b.toUcs4();
    });
}

void VmWebDAVTools::ListFolder(const OperationPtr& op, const QString& path, Finish finish) {
    const Mount* mount = nullptr;
    QString url = UrlFor(path, &mount);
    if (!mount) {
        finish(Failure(QStringLiteral("ls: ") + path + QStringLiteral(": No such file or directory\n")));
        return;
    }
    if (!url.endsWith(u'/')) {
        url += u'/';
    }
    VmDavRequest request =
        VmDavRequest::Make(QStringLiteral("PROPFIND"), url, mount->account, myPasswords.value(mount->url));
    request.headers = {{QStringLiteral("Depth"), QStringLiteral("1")},
                       {QStringLiteral("Content-Type"), QStringLiteral("application/xml")}};
    request.body = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                     "<propfind xmlns=\"DAV:\"><prop><resourcetype/></prop></propfind>");
    const std::shared_ptr<VmListingFile> file = VmListingFile::Receive(request);
    op->request = Send(request, [this, op, url, finish, file](const VmDavReply& reply) {
        if (op->aborted) {
            return;
        }
        const VmDiskResult failure = FailureFor(QStringLiteral("ls"), reply);
        if (reply.status != 207 || !reply.error.isEmpty()) {
            finish(failure);
            return;
        }
        ReadOffThread(
            op,
            [body = reply.body, file, url, failure](const std::atomic<bool>& stop) {
                VmDiskResult result;
                const std::optional<QByteArray> listing = VmListingFile::Body(body, file.get());
                if (!listing || !VmPropfindReader::ParseListing(*listing, url, result.names, &stop)) {
                    return failure;
                }
                SortNames(result.names);
                result.output = result.names.join(QStringLiteral(", ")) + u'\n';
                return result;
            },
            finish);
    });
}

void VmWebDAVTools::CopyToDisk(const OperationPtr& op, const VmDiskCommand& command, Finish finish) {
    const QString local = command.arguments.value(0);
    const QString remote = command.arguments.value(1);
    const Mount* mount = nullptr;
    const QString target = UrlFor(remote, &mount);
    if (!mount || remote.endsWith(u'/') || WithoutFinalSlash(remote) == mount->mountPoint) {
        finish(Failure(QStringLiteral("cp: ") + remote + QStringLiteral(": No such file or directory\n")));
        return;
    }
    if (!QFileInfo(local).isFile()) {
        finish(Failure(QStringLiteral("cp: ") + local + QStringLiteral(": No such file or directory\n")));
        return;
    }
    op->account = mount->account;
    op->password = myPasswords.value(mount->url);
    RemoveStaleUploads(op, ParentUrl(target),
                       [this, op, command, target, finish] { Upload(op, command, target, finish); });
}

void VmWebDAVTools::RemoveStaleUploads(const OperationPtr& op, const QString& folderUrl,
                                       std::function<void()> next) {
    VmDavRequest request =
        VmDavRequest::Make(QStringLiteral("PROPFIND"), folderUrl, op->account, op->password);
    request.headers = {{QStringLiteral("Depth"), QStringLiteral("1")},
                       {QStringLiteral("Content-Type"), QStringLiteral("application/xml")}};
    request.body = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                     "<propfind xmlns=\"DAV:\"><prop><resourcetype/></prop></propfind>");
    const std::shared_ptr<VmListingFile> file = VmListingFile::Receive(request);
    op->request = Send(request, [this, op, folderUrl, next, file](const VmDavReply& reply) {
        if (op->aborted) {
            return;
        }
        if (reply.status != 207 || !reply.error.isEmpty()) {
            next();
            return;
        }
        ReadOffThread(
            op,
            [body = reply.body, file, folderUrl, prefix = UploadPrefix()](const std::atomic<bool>& stop) {
                const std::optional<QByteArray> listing = VmListingFile::Body(body, file.get());
                return listing ? VmPropfindReader::ParseOwnUploads(*listing, folderUrl, prefix, &stop)
                               : QStringList();
            },
            [this, op, folderUrl, next](const QStringList& names) {
                QStringList urls;
                for (const QString& name : names) {
                    if (!myLiveUploads.contains(name) && urls.size() < kMaxStaleUploads) {
                        urls.append(folderUrl + QString::fromLatin1(QUrl::toPercentEncoding(name)));
                    }
                }
                RemoveUploads(op, urls, next);
            });
    });
}

void VmWebDAVTools::RemoveUploads(const OperationPtr& op, QStringList urls, std::function<void()> next) {
    if (urls.isEmpty()) {
        next();
        return;
    }
    const QString url = urls.takeFirst();
    op->request = Send(VmDavRequest::Make(QStringLiteral("DELETE"), url, op->account, op->password),
                       [this, op, urls, next](const VmDavReply&) {
                           if (!op->aborted) {
                               RemoveUploads(op, urls, next);
                           }
                       });
}

void VmWebDAVTools::Discard(const OperationPtr& op) {
    if (op->partialUrl.isEmpty()) {
        return;
    }
    const QString url = std::exchange(op->partialUrl, QString());
    const QString name = url.section(u'/', -1);
    // No operation waits for this, only the program's end: the hidden name is left out of listings should
    // it outlive the program all the same.
    ++myRemovals;
    Send(VmDavRequest::Make(QStringLiteral("DELETE"), url, op->account, op->password),
         [this, name](const VmDavReply&) {
             myLiveUploads.remove(name);
             --myRemovals;
             NotifyIfSettled();
         });
}

void VmWebDAVTools::SettleStopped(const OperationPtr& op, bool moved) {
    myStopped.removeOne(op);
    op->request = nullptr;
    op->moving = false;
    if (moved) {
        // Too late to stop: the document is in place, and no hidden name is left.
        myLiveUploads.remove(op->partialUrl.section(u'/', -1));
        op->partialUrl.clear();
    } else {
        Discard(op);
    }
    NotifyIfSettled();
}

void VmWebDAVTools::AwaitStopped(std::function<void()> done) {
    if (myStopped.isEmpty() && myRemovals == 0) {
        done();
        return;
    }
    // Called once: when the last of them has ended, or at the bound, whichever comes first.
    auto once = std::make_shared<std::function<void()>>(std::move(done));
    const std::function<void()> call = [once] {
        if (const std::function<void()> run = std::exchange(*once, {})) {
            run();
        }
    };
    myAwaiting.append(call);
    // Precise: a coarse timer of this length may end the wait some seconds before its bound.
    QTimer::singleShot(std::chrono::seconds(mySlowSeconds + myConnectSeconds), Qt::PreciseTimer,
                       QCoreApplication::instance(), call);
}

void VmWebDAVTools::NotifyIfSettled() {
    if (!myStopped.isEmpty() || myRemovals > 0) {
        return;
    }
    const QList<std::function<void()>> awaiting = std::exchange(myAwaiting, {});
    for (const std::function<void()>& call : awaiting) {
        call();
    }
}

void VmWebDAVTools::Upload(const OperationPtr& op, const VmDiskCommand& command, const QString& target,
                           Finish finish) {
    const QString local = command.arguments.value(0);
    const qint64 size = QFileInfo(local).size();
    // The upload's own hidden name in the same folder, moved over the document once complete.
    const QString name = UploadPrefix() + QString::number(QRandomGenerator::global()->generate64(), 36);
    op->partialUrl = ParentUrl(target) + name;
    op->uploadSize = size;
    myLiveUploads.insert(name);
    const QString account = op->account;
    const QString password = op->password;
    VmDavRequest put = VmDavRequest::Make(QStringLiteral("PUT"), op->partialUrl, account, password);
    put.uploadFile = local;
    if (command.progress) {
        // How much of the document the server has: the system's buffers take megabytes at once.
        put.progress = [progress = command.progress, size](qint64 taken, qint64, qint64) {
            progress(taken, size);
        };
    }
    op->request = Send(put, [this, op, name, target, size, account, password,
                             finish](const VmDavReply& uploaded) {
        if (op->aborted) {
            SettleStopped(op, false);
            return;
        }
        if (!IsSuccess(uploaded)) {
            Discard(op);
            finish(FailureFor(QStringLiteral("cp"), uploaded));
            return;
        }
        VmDavRequest move = VmDavRequest::Make(QStringLiteral("MOVE"), op->partialUrl, account, password);
        move.headers = {{QStringLiteral("Destination"), target},
                        {QStringLiteral("Overwrite"), QStringLiteral("T")}};
        op->moving = true;
        op->request = Send(move, [this, op, name, target, size, account, password,
                                  finish](const VmDavReply& moved) {
            op->moving = false;
            if (op->aborted) {
                SettleStopped(op, IsSuccess(moved));
                return;
            }
            if (!IsSuccess(moved)) {
                Discard(op);
                finish(FailureFor(QStringLiteral("cp"), moved));
                return;
            }
            op->partialUrl.clear();
            myLiveUploads.remove(name);
            // A server may answer that it took the document and keep nothing, or less: what it now holds
            // under the name is asked for, and only the size sent counts.
            VmDavRequest check = VmDavRequest::Make(QStringLiteral("PROPFIND"), target, account, password);
            check.headers = {{QStringLiteral("Depth"), QStringLiteral("0")},
                             {QStringLiteral("Content-Type"), QStringLiteral("application/xml")}};
            check.body = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                           "<propfind xmlns=\"DAV:\"><prop><getcontentlength/></prop>"
                                           "</propfind>");
            op->request = Send(check, [this, op, size, finish](const VmDavReply& checked) {
                if (op->aborted) {
                    return;
                }
                if (checked.status != 207 || !checked.error.isEmpty()) {
                    finish(FailureFor(QStringLiteral("cp"), checked));
                    return;
                }
                ReadOffThread(
                    op,
                    [body = checked.body](const std::atomic<bool>& stop) {
                        return VmPropfindReader::ParseContentLength(body, &stop);
                    },
                    [size, finish](std::optional<qint64> stored) {
                        if (stored != size) {
                            finish(Failure(QStringLiteral("cp: the disk holds %1 bytes of the %2 sent\n")
                                               .arg(stored ? QString::number(*stored) : QStringLiteral("no"))
                                               .arg(size)));
                            return;
                        }
                        finish(Success());
                    });
            });
        });
    });
}

void VmWebDAVTools::CopyFromDisk(const OperationPtr& op, const VmDiskCommand& command, Finish finish) {
    const QString remote = command.arguments.value(0);
    const QString local = command.arguments.value(1);
    const Mount* mount = nullptr;
    const QString source = UrlFor(remote, &mount);
    if (!mount || remote.endsWith(u'/') || WithoutFinalSlash(remote) == mount->mountPoint) {
        finish(Failure(QStringLiteral("cp: ") + remote + QStringLiteral(": No such file or directory\n")));
        return;
    }
    // The answer goes beside the target first, so the target holds either the whole document or what it held.
    op->partialFile = local + QStringLiteral(".part");
    VmDavRequest get =
        VmDavRequest::Make(QStringLiteral("GET"), source, mount->account, myPasswords.value(mount->url));
    get.downloadFile = op->partialFile;
    // No larger than the driver takes: the largest collection its window takes from the network.
    get.maxFileBytes = command.maxBytes;
    if (command.progress) {
        get.progress = [progress = command.progress](qint64, qint64 received, qint64 total) {
            progress(received, total);
        };
    }
    op->request = Send(get, [op, local, finish](const VmDavReply& reply) {
        if (op->aborted) {
            return;
        }
        const QString partial = std::exchange(op->partialFile, QString());
        if (!IsSuccess(reply)) {
            QFile::remove(partial);
            finish(FailureFor(QStringLiteral("cp"), reply));
            return;
        }
        QFile::remove(local);
        if (!QFile::rename(partial, local)) {
            QFile::remove(partial);
            finish(Failure(QStringLiteral("cp: ") + local + QStringLiteral(": Permission denied\n")));
            return;
        }
        finish(Success());
    });
}
