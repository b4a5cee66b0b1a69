#pragma once

#include "model/VmDocumentBudget.h"
#include "netdisk/VmDiskTools.h"

#include <QFileInfo>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The network disk driver: makes a WebDAV disk of one of two kinds (1 Apple iDisk, 2 MacNewsPLUS Disk)
// available under a mount point, lists the collection documents in the program's folder on it, copies a
// document to and from that folder, and unmounts the disk again. It runs the disk tools (VmDiskTools) one
// command at a time; every operation is asynchronous and calls its continuation once its last command ended,
// so the event loop runs meanwhile and nothing waits in a loop. A caller starts one operation at a time.
// Failures are told to the user at once in a message box ending in a bracketed code and the exit code;
// mounts, unmounts and copies are written to the application log.
class VmWebDAV : public QObject {
    Q_OBJECT
public:
    // Settings: the WebDAV address of each disk kind, "{account}" standing for the disk name.
    static constexpr const char* kIDiskURLKey = "Tovrin_iDiskURL";
    static constexpr const char* kMacNewsDiskURLKey = "Tovrin_MacNewsPLUSDiskURL";
    static QString DefaultIDiskURL();
    static QString DefaultMacNewsDiskURL();

    explicit VmWebDAV(QObject* parent = nullptr);
    ~VmWebDAV() override;

    // 0 not mounted, 1 mounted with the collection folder made.
    int GetState() const { return myState; }
    int GetDiskType() const { return myDiskType; }
    // True from the start of a command until its end.
    bool IsWaiting() const { return myNeedToWait; }
    // The output and the exit code of the command that ran last.
    const QString& Result() const { return myResult; }
    int ErrorCode() const { return myErrorCode; }
    // Whether the last copy from the disk was refused for its size, which it has told the user.
    bool CopyTooLarge() const { return myCopyTooLarge; }

    // Stores the kind, unmounting first when another kind is chosen while mounted.
    void SetDiskType(int kind, std::function<void()> done);
    // Makes the account's disk available (state 1), or tells the user why not (state 0). Does nothing while
    // mounted, whatever the account.
    void MountIDisk(const QString& account, std::function<void()> done);
    // Unmounts the driver's own mount and removes its mount point; a disk the system mounted stays. Ends
    // with state 0 whatever its commands gave.
    void UnMountIDisk(std::function<void()> done);
    // The names in the collection folder, one per entry; empty when not mounted or when the listing failed.
    void GetFilesListing(std::function<void(const QStringList&)> done);
    // Copies the local file into the collection folder under the name; false without a file, while not
    // mounted, for a name that would leave the folder, or when the copy failed.
    void CopyToDisk(const std::optional<QFileInfo>& file, const QString& name,
                    std::function<void(bool)> done);
    // Copies the named document from the collection folder over the local file; false as for CopyToDisk.
    // A document larger than the largest collection the budget takes from the network is refused with a
    // message that says so (CopyTooLarge then).
    void CopyFromDisk(const QString& name, const std::optional<QFileInfo>& file,
                      const VmDocumentBudget& budget, std::function<void(bool)> done);
    // Whether the system has the account's iDisk mounted already (never for kind 2).
    void IsIDiskLocalMounted(std::function<void(bool)> done);
    // Ends the operation under way at once, calling none of its continuations; a copy leaves nothing of
    // itself behind, and the disk is no longer mounted (state 0).
    void Abort();

    // The disk's WebDAV address for the account; empty for an unknown kind.
    QString GetWebDAVInetURL(const QString& account) const;
    // The collection folder under the current mount point; empty for an unknown kind.
    QString GetWebDAVSavePath() const;
    QString GetWebDAVLocalMountPoint() const;
    bool IsDirectoryAvailable(const QString& path) const;

    // A path or name as one shell argument: characters special to the shell escaped with "\".
    static QString ShellPath(const QString& text);
    // Letters, digits, ".", "_", "-" and "@" (e-mail-style accounts) only, not empty.
    static bool IsValidAccountName(const QString& account);
    // A name that stays inside the collection folder: not empty, not "." or "..", no "/", no control
    // character.
    static bool IsSafeDocumentName(const QString& name);
    // The message texts of a failure with its code and exit code: the general one, the mount's, and the
    // mount's when its cause is known.
    static QString GeneralProblemText(const QString& code, int exitCode);
    static QString MountProblemText(const QString& code, int exitCode);
    static QString RefusedText(const QString& code, int exitCode);
    static QString NoAnswerText(const QString& code, int exitCode);
    static QString InvalidAccountText();
    static QString InvalidDocumentNameText();

Q_SIGNALS:
    // Progress of a mount or an unmount ("Preraring...", "Preparing local volume...", "Cleaning up...").
    void UpdateMessage(const QString& progress);
    // Bytes a copy moved so far and the document's whole size (0 while unknown).
    void TransferProgress(qint64 done, qint64 total);

private:
    // `maxBytes`: the command's (VmDiskCommand::maxBytes).
    void Execute(VmDiskTool tool, const QString& line, const QStringList& arguments,
                 std::function<void(const VmDiskResult&)> next, const QString& account = QString(),
                 qint64 maxBytes = -1);
    void ReportGeneral(const QString& code);
    void ReportMount(const QString& code, VmDiskCause cause);
    void FailedMount(std::function<void()> done);
    // The unmount; `report` false keeps its failures to itself (the clean-up after a mount that failed).
    void UnMount(bool report, std::function<void()> done);
    void LocalMountCheck(bool report, std::function<void(bool)> done);
    void MountOwnDisk(std::function<void()> done);
    void MakeCollectionFolder(std::function<void()> done);
    // A copy from the disk takes no more than the budget's largest download.
    void Copy(bool toDisk, const std::optional<QFileInfo>& file, const QString& name,
              const VmDocumentBudget& budget, std::function<void(bool)> done);

    VmDiskTools& myTools;
    int myState = 0;
    QString myResult;
    int myErrorCode = 0;
    bool myCopyTooLarge = false;
    bool myNeedToWait = false;
    int myDiskType = 1;
    bool myIsUsingLocalIDiskCopy = false;
    QString myDiskAccountName;
};
