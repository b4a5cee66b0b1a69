/*
 * Drives one WebDAV network disk through the shared disk tools: mounting it (or reusing a copy
 * already mounted at /Volumes/<account>), making its collection folder, listing that folder,
 * copying documents to and from it, and unmounting it. Every tool runs asynchronously through
 * Execute, whose continuation stores the tool's output and exit code before the next step runs, so
 * each step is a lambda that starts the next. myState is 1 only after MakeCollectionFolder has run
 * and is 0 after any failure, unmount or Abort. Listing and copying refuse to work while it is 0,
 * so MountIDisk must finish first. myDiskType selects the address pattern and save folder: 1 and 2
 * are the two disk kinds, and any other value gives empty paths.
 */
#include "netdisk/VmWebDAV.h"

#include "core/VmSettingsAccess.h"
#include "model/VmDocumentBudget.h"
#include "netdisk/VmNetDiskHost.h"
#include "platform/VmDialogService.h"

namespace {

// The mount point used when the disk is mounted here rather than found already mounted under the
// account's own name.
const QString kMountPoint = QStringLiteral("/Volumes/VorlDisk/");

// Gives the stored text for `key`, trimmed, unless there is no store, the text is empty or it is
// the "- not found -" marker; in each of those cases `fallback` is returned.
QString Setting(const char* key, const QString& fallback) {
    if (VmSettingsAccess& store = VmSettingsAccess::Current(); store.HasStore()) {
        const QString value = store.GetText(QString::fromLatin1(key)).trimmed();
        if (!value.isEmpty() && value != QStringLiteral("- not found -")) {
            return value;
        }
    }
    return fallback;
}

// Every message of this driver is a modal box with a single "OK" action.
void ShowWebDAVMessage(const QString& text) {
    VmDialogRequest request;
    request.message = text;
    request.actionCaption = QStringLiteral("OK");
    VmDialogService::Current().ShowModal(request);
}

// Removes at most one trailing slash, so "/Volumes/VorlDisk/" becomes "/Volumes/VorlDisk", the
// form compared against the mount table's entries.
QString WebDAVWithoutFinalSlash(const QString& path) {
    return path.endsWith(u'/') ? path.chopped(1) : path;
}

} // namespace

// Address patterns whose "{account}" is replaced by the disk name in GetWebDAVInetURL; the stored
// settings may override them.
QString VmWebDAV::DefaultIDiskURL() {
    return QStringLiteral("https://idisk.mac.com/{account}/");
}

QString VmWebDAV::DefaultMacNewsDiskURL() {
    return QStringLiteral("https://{account}.disk.macnewsplus.com/");
}

VmWebDAV::VmWebDAV(QObject* parent)
    : QObject(parent)
    , myTools(VmDiskTools::Current()) {}

VmWebDAV::~VmWebDAV() {
    // Nothing of an operation outlives its driver: no transfer goes on, no continuation runs later.
    myTools.Abort(this);
}

// Cancels this driver's running tools and their continuations, and marks the disk as not mounted
// without running any unmount step.
void VmWebDAV::Abort() {
    myTools.Abort(this);
    myNeedToWait = false;
    myState = 0;
}

QString VmWebDAV::ShellPath(const QString& text) {
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (const QChar c : text) {
        const bool plain = c.isLetterOrNumber() || QStringLiteral("/._-+,:@%=").contains(c);
        if (!plain) {
            escaped += u'\\';
        }
        escaped += c;
    }
    return escaped;
}

// Accepts only ASCII letters, digits, ".", "_", "-" and "@", and refuses an empty name.
bool VmWebDAV::IsValidAccountName(const QString& account) {
    if (account.isEmpty()) {
        return false;
    }
    for (const QChar c : account) {
        const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                             (c >= u'0' && c <= u'9') || c == u'.' || c == u'_' || c == u'-' || c == u'@';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

bool VmWebDAV::IsSafeDocumentName(const QString& name) {
    // No command line is involved: a leading "-" is a name like any other.
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..")) {
        return false;
    }
    // A "/" would place the document outside the save folder, and a control character is refused
    // wherever it stands.
    for (const QChar c : name) {
        if (c == u'/' || c.category() == QChar::Other_Control) {
            return false;
        }
    }
    return true;
}

// Each problem text ends with "[ code:exitCode]", for example "[ MD:1]"; line breaks in these
// texts are carriage returns.
QString VmWebDAV::GeneralProblemText(const QString& code, int exitCode) {
    return QStringLiteral("Vorl discovered a general problem related to your system.\r\r\r"
                          "Please report this problem back to Velmorat.[ ") +
           code + u':' + QString::number(exitCode) + u']';
}

QString VmWebDAV::MountProblemText(const QString& code, int exitCode) {
    return QStringLiteral(
               "Vorl failed to mount the network disk. Most likely, you entered a wrong disk name or "
               "the disk is mounted by Finder.\r\r"
               "Please eject the network disk frist. Should this problem continue to appear, please "
               "contact your provider or Velmorat.[ ") +
           code + u':' + QString::number(exitCode) + u']';
}

QString VmWebDAV::RefusedText(const QString& code, int exitCode) {
    return QStringLiteral("The server refused the name or password.\r\r"
                          "Please check the disk name and the password and try again. Should this problem "
                          "continue to appear, please contact your provider or Velmorat.[ ") +
           code + u':' + QString::number(exitCode) + u']';
}

QString VmWebDAV::NoAnswerText(const QString& code, int exitCode) {
    return QStringLiteral("The server did not answer.\r\r"
                          "Please check the disk's address in the preferences and your network connection, "
                          "and try again. Should this problem continue to appear, please contact your "
                          "provider or Velmorat.[ ") +
           code + u':' + QString::number(exitCode) + u']';
}

QString VmWebDAV::InvalidAccountText() {
    return QStringLiteral("The disk name may hold only letters, digits, \".\", \"_\", \"-\" and \"@\".");
}

QString VmWebDAV::InvalidDocumentNameText() {
    return QStringLiteral(
        "A document name may not be empty, \".\" or \"..\", or contain \"/\" or control characters.");
}

// Disk type 1 uses the iDisk pattern and type 2 the other pattern; any other type has no address
// and gives an empty string.
QString VmWebDAV::GetWebDAVInetURL(const QString& account) const {
    QString pattern;
    if (myDiskType == 1) {
        pattern = Setting(kIDiskURLKey, DefaultIDiskURL());
    } else if (myDiskType == 2) {
        pattern = Setting(kMacNewsDiskURLKey, DefaultMacNewsDiskURL());
    } else {
        return QString();
    }
    // In the host part of the address the name may hold only what a host name holds: an "@" there would
    // make the rest of it the host, and the password would go to that host.
    const qsizetype scheme = pattern.indexOf(QStringLiteral("://"));
    const qsizetype path = pattern.indexOf(u'/', scheme < 0 ? 0 : scheme + 3);
    const qsizetype placeholder = pattern.indexOf(QStringLiteral("{account}"));
    if (placeholder >= 0 && (path < 0 || placeholder < path)) {
        for (const QChar c : account) {
            if (!c.isLetterOrNumber() && c != u'-' && c != u'.') {
                return QString();
            }
        }
    }
    // Replaces every "{account}" in the pattern, and the trailing slash added after it makes every
    // address end in "/".
    QString url = pattern.replace(QStringLiteral("{account}"), account);
    if (!url.endsWith(u'/')) {
        url += u'/';
    }
    return url;
}

// A reused local copy lives at /Volumes/<account>/; otherwise the fixed mount point is used.
QString VmWebDAV::GetWebDAVLocalMountPoint() const {
    return myIsUsingLocalIDiskCopy ? QStringLiteral("/Volumes/") + myDiskAccountName + u'/' : kMountPoint;
}

// Type 1 keeps documents under "Documents/Vorl/" of the mount, type 2 under "Vorl/"; other types
// give an empty path.
QString VmWebDAV::GetWebDAVSavePath() const {
    if (myDiskType == 1) {
        return GetWebDAVLocalMountPoint() + QStringLiteral("Documents/Vorl/");
    }
    if (myDiskType == 2) {
        return GetWebDAVLocalMountPoint() + QStringLiteral("Vorl/");
    }
    return QString();
}

bool VmWebDAV::IsDirectoryAvailable(const QString& path) const {
    return myTools.IsDirectory(path);
}

// Clears the previous output before the tool starts. Progress is forwarded as TransferProgress
// only for the two copy tools. The continuation sets myResult, myErrorCode and myNeedToWait before
// calling `next`, so a Report call inside `next` shows this step's exit code.
void VmWebDAV::Execute(VmDiskTool tool, const QString& line, const QStringList& arguments,
                       std::function<void(const VmDiskResult&)> next, const QString& account,
                       qint64 maxBytes) {
    myNeedToWait = true;
    myResult.clear();
    VmDiskCommand command;
    command.tool = tool;
    command.line = line;
    command.arguments = arguments;
    command.account = account;
    command.maxBytes = maxBytes;
    if (tool == VmDiskTool::CopyToDisk || tool == VmDiskTool::CopyFromDisk) {
        command.progress = [this](qint64 done, qint64 total) {
            Q_EMIT TransferProgress(done, total);
        };
    }
    myTools.Run(command, this, [this, next = std::move(next)](const VmDiskResult& result) {
        myResult = result.output;
        myErrorCode = result.exitCode;
        myNeedToWait = false;
        next(result);
    });
}

void VmWebDAV::ReportGeneral(const QString& code) {
    ShowWebDAVMessage(GeneralProblemText(code, myErrorCode));
}

// Refusal and no-answer causes get their own texts; TooLarge and Other both get the general mount
// text.
void VmWebDAV::ReportMount(const QString& code, VmDiskCause cause) {
    switch (cause) {
    case VmDiskCause::Refused:
        ShowWebDAVMessage(RefusedText(code, myErrorCode));
        return;
    case VmDiskCause::NoAnswer:
        ShowWebDAVMessage(NoAnswerText(code, myErrorCode));
        return;
    case VmDiskCause::Cancelled:
        // The user chose not to give the password: nothing went wrong to tell.
        return;
    case VmDiskCause::Other:
    case VmDiskCause::TooLarge:
        ShowWebDAVMessage(MountProblemText(code, myErrorCode));
        return;
    }
}

// When the disk is mounted and the kind changes, it is first unmounted under the old kind, whose
// mount point and address the unmount needs, and the kind changes only afterwards. `done` runs in
// every case.
void VmWebDAV::SetDiskType(int kind, std::function<void()> done) {
    if (kind != myDiskType && myState == 1) {
        UnMountIDisk([this, kind, done = std::move(done)] {
            myDiskType = kind;
            done();
        });
        return;
    }
    myDiskType = kind;
    done();
}

void VmWebDAV::IsIDiskLocalMounted(std::function<void(bool)> done) {
    LocalMountCheck(true, std::move(done));
}

// Type 2 never counts as locally mounted. Otherwise the mount table must hold an entry whose mount
// point is /Volumes/<account> (no slash) and whose source is exactly this account's address.
// `report` decides whether a failing mount listing shows the "NMP" message; either way the answer
// is false.
void VmWebDAV::LocalMountCheck(bool report, std::function<void(bool)> done) {
    if (myDiskType == 2) {
        done(false);
        return;
    }
    Execute(VmDiskTool::ListMounts, QStringLiteral("mount"), {},
            [this, report, done = std::move(done)](const VmDiskResult& result) {
                if (result.exitCode != 0) {
                    if (report) {
                        ReportGeneral(QStringLiteral("NMP"));
                    }
                    done(false);
                    return;
                }
                const QString mountPoint = QStringLiteral("/Volumes/") + myDiskAccountName;
                const QString source = GetWebDAVInetURL(myDiskAccountName);
                bool found = false;
                for (const VmMountEntry& entry : result.mounts) {
                    found = found || (entry.mountPoint == mountPoint && entry.source == source);
                }
                if (found) {
                    VmNetDiskHost::Current().Log(QStringLiteral("Using local iDisk copy: ") +
                                                 myDiskAccountName);
                }
                done(found);
            });
}

// An already mounted disk is left as it is. An invalid name is refused with a message. In every
// case `done` runs once, whether the mount succeeds or fails.
void VmWebDAV::MountIDisk(const QString& account, std::function<void()> done) {
    if (myState == 1) {
        done();
        return;
    }
    if (!IsValidAccountName(account)) {
        ShowWebDAVMessage(InvalidAccountText());
        done();
        return;
    }
    myDiskAccountName = account;
    myState = 0;
    // A copy already mounted under the account's name is used as it is, and only the collection
    // folder is made in it.
    IsIDiskLocalMounted([this, done = std::move(done)](bool local) mutable {
        myIsUsingLocalIDiskCopy = local;
        if (local) {
            MakeCollectionFolder(std::move(done));
        } else {
            MountOwnDisk(std::move(done));
        }
    });
}

// Runs these steps in order, each only when the one before succeeded: make the mount point, check
// that it exists, mount the address on it, confirm that the mount table lists it, then make the
// collection folder. A failed step shows its message and unmounts quietly through FailedMount.
void VmWebDAV::MountOwnDisk(std::function<void()> done) {
    const QString mountPoint = GetWebDAVLocalMountPoint();
    Q_EMIT UpdateMessage(QStringLiteral("Preraring..."));
    Execute(VmDiskTool::MakeFolder, QStringLiteral("mkdir ") + ShellPath(mountPoint), {mountPoint},
            [this, mountPoint, done = std::move(done)](const VmDiskResult& made) mutable {
                if (made.exitCode != 0) {
                    ReportGeneral(QStringLiteral("MD"));
                    FailedMount(std::move(done));
                    return;
                }
                // This case shows "DNA" with exit code 0, because no tool failed. It ends without
                // the unmount clean-up.
                if (!IsDirectoryAvailable(mountPoint)) {
                    myErrorCode = 0;
                    ReportGeneral(QStringLiteral("DNA"));
                    myState = 0;
                    done();
                    return;
                }
                Q_EMIT UpdateMessage(QStringLiteral("Preparing local volume..."));
                const QString url = GetWebDAVInetURL(myDiskAccountName);
                // The account name goes with the mount command as the command's account, and the
                // failure's cause picks the message through ReportMount.
                Execute(
                    VmDiskTool::MountWebDAV,
                    QStringLiteral("mount_webdav   ") + ShellPath(url) + u' ' + ShellPath(mountPoint),
                    {url, mountPoint},
                    [this, mountPoint, done = std::move(done)](const VmDiskResult& mounted) mutable {
                        if (mounted.exitCode != 0) {
                            ReportMount(QStringLiteral("MO"), mounted.cause);
                            FailedMount(std::move(done));
                            return;
                        }
                        Execute(
                            VmDiskTool::ListMounts, QStringLiteral("mount"), {},
                            [this, mountPoint, done = std::move(done)](const VmDiskResult& mounts) mutable {
                                if (mounts.exitCode != 0) {
                                    ReportGeneral(QStringLiteral("NMP"));
                                    FailedMount(std::move(done));
                                    return;
                                }
                                bool listed = false;
                                // The mount table gives mount points without a trailing slash, so
                                // the comparison drops the one GetWebDAVLocalMountPoint adds.
                                for (const VmMountEntry& entry : mounts.mounts) {
                                    listed =
                                        listed || entry.mountPoint == WebDAVWithoutFinalSlash(mountPoint);
                                }
                                if (!listed) {
                                    ReportMount(QStringLiteral("MP"), VmDiskCause::Other);
                                    FailedMount(std::move(done));
                                    return;
                                }
                                VmNetDiskHost::Current().Log(QStringLiteral("Mounted WebDav: ") +
                                                             myDiskAccountName);
                                MakeCollectionFolder(std::move(done));
                            });
                    },
                    myDiskAccountName);
            });
}

// Sets myState to 1 whatever the folder tool answered; this is the one place the disk becomes
// mounted.
void VmWebDAV::MakeCollectionFolder(std::function<void()> done) {
    const QString folder = GetWebDAVSavePath();
    // The folder usually exists already, so the tool's answer is not examined.
    Execute(VmDiskTool::MakeFolder, QStringLiteral("mkdir ") + ShellPath(folder), {folder},
            [this, done = std::move(done)](const VmDiskResult&) {
                myState = 1;
                done();
            });
}

// Marks the disk unmounted, then runs the unmount steps with their messages suppressed.
void VmWebDAV::FailedMount(std::function<void()> done) {
    myState = 0;
    // One failure, one message: the clean-up of a mount that never happened fails as a matter of course.
    UnMount(false, std::move(done));
}

void VmWebDAV::UnMountIDisk(std::function<void()> done) {
    UnMount(true, std::move(done));
}

// With a reused local copy nothing was mounted here, so only the state is reset. Otherwise it
// unmounts, removes the mount point and checks that the folder is gone. Each failure is reported
// when `report` is set, but none stops the later steps. myState ends at 0 and `done` runs in every
// case.
void VmWebDAV::UnMount(bool report, std::function<void()> done) {
    const auto reportGeneral = [this, report](const QString& code) {
        if (report) {
            ReportGeneral(code);
        }
    };
    LocalMountCheck(report, [this, reportGeneral, done = std::move(done)](bool local) mutable {
        if (local) {
            myState = 0;
            done();
            return;
        }
        const QString mountPoint = GetWebDAVLocalMountPoint();
        Q_EMIT UpdateMessage(QStringLiteral("Cleaning up..."));
        Execute(
            VmDiskTool::Unmount, QStringLiteral("umount ") + ShellPath(mountPoint), {mountPoint},
            [this, mountPoint, reportGeneral, done = std::move(done)](const VmDiskResult& unmounted) mutable {
                if (unmounted.exitCode != 0) {
                    reportGeneral(QStringLiteral("UM"));
                }
                Execute(
                    VmDiskTool::RemoveFolder, QStringLiteral("rmdir ") + ShellPath(mountPoint), {mountPoint},
                    [this, mountPoint, reportGeneral, done = std::move(done)](const VmDiskResult& removed) {
                        if (removed.exitCode != 0) {
                            reportGeneral(QStringLiteral("RMD"));
                        }
                        if (IsDirectoryAvailable(mountPoint)) {
                            reportGeneral(QStringLiteral("DL"));
                        }
                        VmNetDiskHost::Current().Log(QStringLiteral("Unmoumted WebDav"));
                        myState = 0;
                        done();
                    });
            });
    });
}

// Gives an empty list when the disk is not mounted, and also when the listing tool fails, after an
// "LS" message; otherwise it gives the names the tool found.
void VmWebDAV::GetFilesListing(std::function<void(const QStringList&)> done) {
    if (myState == 0) {
        done({});
        return;
    }
    const QString folder = GetWebDAVSavePath();
    Execute(VmDiskTool::ListFolder, QStringLiteral("ls  -m ") + ShellPath(folder), {folder},
            [this, done = std::move(done)](const VmDiskResult& listed) {
                if (listed.exitCode != 0) {
                    ReportGeneral(QStringLiteral("LS"));
                    done({});
                    return;
                }
                done(listed.names);
            });
}

void VmWebDAV::CopyToDisk(const std::optional<QFileInfo>& file, const QString& name,
                          std::function<void(bool)> done) {
    // Uploads use the network budget; the limit actually passed for an upload is -1.
    Copy(true, file, name, VmDocumentBudget::Network(), std::move(done));
}

void VmWebDAV::CopyFromDisk(const QString& name, const std::optional<QFileInfo>& file,
                            const VmDocumentBudget& budget, std::function<void(bool)> done) {
    Copy(false, file, name, budget, std::move(done));
}

// Refuses a missing file, an unmounted disk or an unsafe name before any tool runs. Only the order
// of the two paths differs between directions: source first, then destination.
void VmWebDAV::Copy(bool toDisk, const std::optional<QFileInfo>& file, const QString& name,
                    const VmDocumentBudget& budget, std::function<void(bool)> done) {
    if (!file || myState == 0 || !IsSafeDocumentName(name)) {
        done(false);
        return;
    }
    const QString local = file->absoluteFilePath();
    const QString remote = GetWebDAVSavePath() + name;
    const QString line = toDisk ? QStringLiteral("cp ") + ShellPath(local) + u' ' + ShellPath(remote)
                                : QStringLiteral("cp ") + ShellPath(remote) + u' ' + ShellPath(local);
    const QStringList arguments = toDisk ? QStringList{local, remote} : QStringList{remote, local};
    Execute(
        toDisk ? VmDiskTool::CopyToDisk : VmDiskTool::CopyFromDisk, line, arguments,
        [this, toDisk, name, budget, done = std::move(done)](const VmDiskResult& copied) {
            // Only a download can be too large, because only a download passes the budget's byte
            // limit. The flag stays set for the caller to read until the next copy finishes.
            myCopyTooLarge = !toDisk && copied.cause == VmDiskCause::TooLarge;
            if (myCopyTooLarge) {
                // No problem of the system: the document is larger than any the budget takes.
                ShowWebDAVMessage(budget.RefusalText({VmDocumentRefusal::Limit::Download}));
                done(false);
                return;
            }
            if (copied.exitCode != 0) {
                ReportGeneral(toDisk ? QStringLiteral("CPT") : QStringLiteral("CPF"));
                done(false);
                return;
            }
            VmNetDiskHost::Current().Log(toDisk ? QStringLiteral("Saved to WebDAV <") + name + u'>'
                                                : QStringLiteral("Loaded from WebDAV <") + name + u'>');
            done(true);
        },
        QString(), toDisk ? -1 : budget.maxDownloadBytes);
}
