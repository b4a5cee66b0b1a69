#include "netdisk/VmWebDAVTools.h"

#include "netdisk/DiskPasswordWindow.h"
#include "netdisk/VmDavRequest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>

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

bool IsSuccess(int status) {
    return status >= 200 && status < 300;
}

// The path part of a URL or of an href, decoded, without a final "/".
QString DecodedPath(const QString& reference) {
    const QUrl url(reference);
    return WithoutFinalSlash(url.path(QUrl::FullyDecoded));
}

} // namespace

VmWebDAVTools::VmWebDAVTools() = default;
VmWebDAVTools::~VmWebDAVTools() = default;

void VmWebDAVTools::Reset() {
    myFolders.clear();
    myMounts.clear();
    myPasswords.clear();
}

void VmWebDAVTools::Run(const VmDiskCommand& command, QObject* context,
                        std::function<void(const VmDiskResult&)> done) {
    // Results always arrive on a later turn of the event loop, and never for a context that went away.
    Finish finish = [guard = QPointer<QObject>(context), done = std::move(done)](const VmDiskResult& result) {
        if (!guard) {
            return;
        }
        QMetaObject::invokeMethod(
            guard.data(),
            [guard, done, result] {
                if (guard) {
                    done(result);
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
        MakeFolder(argument(0), std::move(finish));
        return;
    case VmDiskTool::MountWebDAV:
        MountDisk(command, std::move(finish));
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
        ListFolder(argument(0), std::move(finish));
        return;
    case VmDiskTool::CopyToDisk:
        CopyToDisk(argument(0), argument(1), std::move(finish));
        return;
    case VmDiskTool::CopyFromDisk:
        CopyFromDisk(argument(0), argument(1), std::move(finish));
        return;
    }
    finish(Failure(QStringLiteral("unknown tool\n")));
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

void VmWebDAVTools::MakeFolder(const QString& path, Finish finish) {
    const Mount* mount = nullptr;
    const QString url = UrlFor(path, &mount);
    if (mount) {
        if (WithoutFinalSlash(path) == mount->mountPoint) {
            finish(Failure(QStringLiteral("mkdir: File exists\n")));
            return;
        }
        VmDavRequest::Send(
            VmDavRequest::Make(QStringLiteral("MKCOL"), url, mount->account, myPasswords.value(mount->url)),
            [finish](const VmDavReply& reply) {
                finish(IsSuccess(reply.status) ? Success()
                                               : Failure(QStringLiteral("mkdir: ") + DescribeFailure(reply)));
            });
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
    myFolders.insert(plain);
    finish(Success());
}

void VmWebDAVTools::MountDisk(const VmDiskCommand& command, Finish finish) {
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
        if (!given) {
            finish(Failure(QStringLiteral("mount_webdav: cancelled\n")));
            return;
        }
        password = *given;
    }
    VmDavRequest request = VmDavRequest::Make(QStringLiteral("PROPFIND"), url, command.account, password);
    request.headers = {{QStringLiteral("Depth"), QStringLiteral("0")}};
    VmDavRequest::Send(request, [this, url, mountPoint, account = command.account, password,
                                 finish](const VmDavReply& reply) {
        if (reply.status == 401 || reply.status == 403) {
            myPasswords.remove(url);
        }
        if (reply.status != 207) {
            finish(Failure(QStringLiteral("mount_webdav: ") + DescribeFailure(reply)));
            return;
        }
        // The mount point may have been taken while the server answered.
        if (MountFor(mountPoint)) {
            finish(Failure(QStringLiteral("mount_webdav: mount point unavailable\n")));
            return;
        }
        myPasswords.insert(url, password);
        myMounts.append({url, mountPoint, account});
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

bool VmWebDAVTools::ParseListing(const QByteArray& body, const QString& folderPath, QStringList& names) {
    const QString folder = WithoutFinalSlash(DecodedPath(folderPath));
    const QString dav = QStringLiteral("DAV:");
    QXmlStreamReader reader(body);
    bool multistatus = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement() || reader.namespaceUri() != dav) {
            continue;
        }
        if (reader.name() == u"multistatus") {
            multistatus = true;
        } else if (reader.name() == u"href" && multistatus) {
            const QString path = DecodedPath(reader.readElementText().trimmed());
            if (path == folder || path.isEmpty()) {
                continue;
            }
            const QString name = path.section(u'/', -1);
            if (!name.isEmpty() && !name.startsWith(u'.')) {
                names.append(name);
            }
        }
    }
    return multistatus && !reader.hasError();
}

void VmWebDAVTools::ListFolder(const QString& path, Finish finish) {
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
    request.maxReplyBytes = kMaxListingBytes;
    VmDavRequest::Send(request, [url, finish](const VmDavReply& reply) {
        VmDiskResult result;
        if (reply.status != 207 || !ParseListing(reply.body, url, result.names)) {
            finish(Failure(QStringLiteral("ls: ") + DescribeFailure(reply)));
            return;
        }
        result.output = result.names.join(QStringLiteral(", ")) + u'\n';
        finish(result);
    });
}

void VmWebDAVTools::CopyToDisk(const QString& local, const QString& remote, Finish finish) {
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
    // The upload's own hidden name in the same folder, moved over the document once complete.
    const QString folderUrl = target.left(target.lastIndexOf(u'/') + 1);
    const QString partial = folderUrl + QStringLiteral(".vorl-upload-") +
                            QString::number(QRandomGenerator::global()->generate64(), 36);
    const QString account = mount->account;
    const QString password = myPasswords.value(mount->url);
    VmDavRequest put = VmDavRequest::Make(QStringLiteral("PUT"), partial, account, password);
    put.uploadFile = local;
    VmDavRequest::Send(put, [target, partial, account, password, finish](const VmDavReply& uploaded) {
        const auto discard = [partial, account, password] {
            VmDavRequest::Send(VmDavRequest::Make(QStringLiteral("DELETE"), partial, account, password),
                               [](const VmDavReply&) {});
        };
        if (!IsSuccess(uploaded.status)) {
            discard();
            finish(Failure(QStringLiteral("cp: ") + DescribeFailure(uploaded)));
            return;
        }
        VmDavRequest move = VmDavRequest::Make(QStringLiteral("MOVE"), partial, account, password);
        move.headers = {{QStringLiteral("Destination"), target},
                        {QStringLiteral("Overwrite"), QStringLiteral("T")}};
        VmDavRequest::Send(move, [discard, finish](const VmDavReply& moved) {
            if (!IsSuccess(moved.status)) {
                discard();
                finish(Failure(QStringLiteral("cp: ") + DescribeFailure(moved)));
                return;
            }
            finish(Success());
        });
    });
}

void VmWebDAVTools::CopyFromDisk(const QString& remote, const QString& local, Finish finish) {
    const Mount* mount = nullptr;
    const QString source = UrlFor(remote, &mount);
    if (!mount || remote.endsWith(u'/') || WithoutFinalSlash(remote) == mount->mountPoint) {
        finish(Failure(QStringLiteral("cp: ") + remote + QStringLiteral(": No such file or directory\n")));
        return;
    }
    // The answer goes beside the target first, so the target holds either the whole document or what it held.
    const QString partial = local + QStringLiteral(".part");
    VmDavRequest get =
        VmDavRequest::Make(QStringLiteral("GET"), source, mount->account, myPasswords.value(mount->url));
    get.downloadFile = partial;
    VmDavRequest::Send(get, [local, partial, finish](const VmDavReply& reply) {
        if (!IsSuccess(reply.status) || !reply.error.isEmpty()) {
            QFile::remove(partial);
            finish(Failure(QStringLiteral("cp: ") + DescribeFailure(reply)));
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
