/*
 * Runs one download from start to placement: StartDownload makes a hidden temporary file in the
 * target folder or the system temporary folder, then sends the request through the inherited HTTP
 * client. As the client's events arrive, it records progress and state. When the body is complete,
 * Event_DownloadComplete picks a free name with FixFinalFolderItem and moves the temporary file
 * there without replacing anything, retrying if the name is taken meanwhile. Errors, cancels and
 * destruction remove the temporary file; the static helpers format sizes and states for the window
 * and clean names taken from URLs.
 */
#include "downloads/VmDownloadThread.h"

#include "core/TraceWindow.h"
#include "downloads/VmDownloadHost.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kUserAgent = QStringLiteral(
    "Mozilla/5.0 (Macintosh; U; PPC Mac OS X; en-us) AppleWebKit/XX (KHTML, like Gecko) Safari/YY");

// Up to three decimals, trailing zeros and a bare point dropped.
QString Decimals(double value) {
    // Example: 1.5 gives "1.500", then "1.5"; 2.0 gives "2.000", then "2.", then "2".
    QString text = QString::number(value, 'f', 3);
    while (text.endsWith(u'0')) {
        text.chop(1);
    }
    if (text.endsWith(u'.')) {
        text.chop(1);
    }
    return text;
}

// A new empty file of a fresh name in the folder, made with the permissions the umask gives any new file
// (never 0600 as a temporary file's). Empty when none can be made.
QString MakeTemporaryFile(const QString& folder) {
    // The name carries a random 64-bit number in base 36; NewOnly makes open fail on an existing
    // file, so a clash just draws again, up to 16 times.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = QStringLiteral(".vorl-download-") +
                             QString::number(QRandomGenerator::global()->generate64(), 36) +
                             QStringLiteral(".part");
        const QString path = QDir(folder).filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            return path;
        }
        // A failed open that left no file at the path was not a name clash, so another name would
        // fail the same way.
        if (!QFileInfo::exists(path)) {
            break;
        }
    }
    return {};
}

// Moves the file to a name that must not exist yet; an existing file is never replaced.
bool RenameNoReplace(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    // RENAME_NOREPLACE makes the rename fail with EEXIST when the target exists; EINVAL or ENOSYS
    // mean the flag or call is not supported here, and only those fall back.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without the no-replace rename: a hard link fails on an existing name just as well.
    return ::link(source.constData(), target.constData()) == 0 && ::unlink(source.constData()) == 0;
}

} // namespace

VmDownloadThread::VmDownloadThread()
    : myLastProgressTicks(VmDownloadHost::Current().Ticks()) {}

// Delegating first sets the progress clock; SetURL then also zeroes the byte counts.
VmDownloadThread::VmDownloadThread(VmURLPtr url, std::optional<QFileInfo> targetFolder)
    : VmDownloadThread() {
    SetURL(std::move(url));
    myTargetFolderItem = std::move(targetFolder);
}

// The transfer, which holds the file open, is ended before the file is removed.
VmDownloadThread::~VmDownloadThread() {
    VmHttpClient::Close();
    DropTemporaryFile();
}

void VmDownloadThread::Close() {
    VmHttpClient::Close();
    myState = kCanceled;
    DropTemporaryFile();
}

void VmDownloadThread::SetURL(VmURLPtr url) {
    myURL = std::move(url);
    myTotalBytes = 0;
    myDownloadedBytes = 0;
}

QString VmDownloadThread::GetProperty(qint32 column) const {
    switch (column) {
    case 1:
        return SizeText(myDownloadedBytes);
    case 2:
        return SizeText(myTotalBytes);
    default:
        return QStringLiteral("?");
    }
}

// Example: 1000 gives "1000 B", 1536 gives "1.5 KB", 3145728 gives "3 MB".
QString VmDownloadThread::SizeText(qint64 bytes) {
    if (bytes < 1024) {
        return QString::number(bytes) + QStringLiteral(" B");
    }
    if (bytes < 1048576) {
        return Decimals(double(bytes) / 1024.0) + QStringLiteral(" KB");
    }
    return Decimals(double(bytes) / 1048576.0) + QStringLiteral(" MB");
}

void VmDownloadThread::StartDownload() {
    // Restarting the clock here keeps the first progress rate from spanning the time the job spent
    // waiting in the queue.
    myLastProgressTicks = VmDownloadHost::Current().Ticks();
    myLastBandwidth = 0;
    // The body is written beside its final place and renamed there when complete, so a failure (a full
    // disk, a lost line) never leaves a partial file under the final name.
    if (myTargetFolderItem) {
        myTemporaryFI = MakeTemporaryFile(myTargetFolderItem->absoluteFilePath());
        if (myTemporaryFI.isEmpty()) {
            SetErrorCode(kErrorFile);
            myState = kFailed;
            return;
        }
    } else {
        // Without a target folder a failure here is not an error: an empty path makes Get keep the
        // body in memory, and the job ends through Event_PageReceived.
        myTemporaryFI = MakeTemporaryFile(QDir::tempPath());
    }
    SetRequestHeader(QStringLiteral("User-Agent"), kUserAgent);
    // The address is the URL record's property "1"; with no record an empty address is sent as is.
    const QString address = myURL ? myURL->GetProperty(QStringLiteral("1")) : QString();
    Get(address, myTemporaryFI);
}

QString VmDownloadThread::GetStateAsString() const {
    return StateText(myState, ErrorCode());
}

QString VmDownloadThread::StateText(qint32 state, int errorCode) {
    // Only kFailed goes on to the error code; an unknown state gives an empty text.
    switch (state) {
    case kInited:
        return QStringLiteral("Inited");
    case kConnected:
        return QStringLiteral("Connected");
    case kFinished:
        return QStringLiteral("Finished");
    case kCanceled:
        return QStringLiteral("Canceled");
    case kFailed:
        break;
    default:
        return {};
    }
    // Codes without a text are shown by number, for example 1007 as "Error 1007".
    switch (errorCode) {
    case 1:
        return QStringLiteral("E-Creation");
    case -1:
        return QStringLiteral("E-Timeout");
    case 100:
        return QStringLiteral("E-Driver");
    case 102:
        return QStringLiteral("E-Lost Connection");
    case 103:
        return QStringLiteral("E-DNS");
    case 105:
        return QStringLiteral("E-Address in Use");
    case 106:
        return QStringLiteral("E-Internal");
    case 107:
        return QStringLiteral("E-IllegalPort");
    case 108:
        return QStringLiteral("E-Out of Memory");
    case VmHttpClient::kErrorBodyTooLarge:
        return QStringLiteral("E-Too Large");
    case VmHttpClient::kErrorBadAddress:
        return QStringLiteral("E-Malformed Address");
    case VmHttpClient::kErrorUnsupportedProtocol:
        return QStringLiteral("E-Unsupported Protocol");
    case VmHttpClient::kErrorDiskFull:
        return QStringLiteral("E-Disk Full");
    case VmHttpClient::kErrorWrite:
        return QStringLiteral("E-Write Failed");
    case VmHttpClient::kErrorBadAnswer:
        return QStringLiteral("E-Bad Answer");
    default:
        return QStringLiteral("Error ") + QString::number(errorCode);
    }
}

QString VmDownloadThread::SafeFileName(const QString& name) {
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name) {
        // Separators and control characters become "_", so the name can never name a path outside
        // the folder.
        safe.append(c == u'/' || c == u'\\' || c.category() == QChar::Other_Control ? QChar(u'_') : c);
    }
    // Only the first character is changed, for example ".profile" becomes "_profile".
    if (safe.startsWith(u'.') || safe.startsWith(u'-')) {
        safe[0] = u'_';
    }
    // Most file systems take 255 bytes; room is left for the " - n" of a repeated name.
    while (safe.toUtf8().size() > 200) {
        safe.chop(1);
    }
    // Only an empty input can end empty here, and it falls back to "New File".
    return safe.isEmpty() ? QStringLiteral("New File") : safe;
}

void VmDownloadThread::FixFinalFolderItem() {
    if (!myURL) {
        TraceWindow::Instance()->ShowError(QStringLiteral("Internal Application Error"),
                                           QStringLiteral("Location DT/FFFI"));
        return;
    }
    if (!myTargetFolderItem) {
        return;
    }
    QString name = myURL->GetFileName();
    // A generic name gets the host appended, as in "New File - host".
    if (name.compare(QStringLiteral("New File"), Qt::CaseInsensitive) == 0) {
        name += QStringLiteral(" - ") + myURL->GetHostName();
    }
    name = SafeFileName(name);
    const QDir folder(myTargetFolderItem->absoluteFilePath());
    QFileInfo candidate(folder.filePath(name));
    // The number goes before the first dot: "report.pdf" becomes "report - 1.pdf", then "report -
    // 2.pdf"; "a.tar.gz" becomes "a - 1.tar.gz"; a name without a dot gets it at the end.
    const qsizetype dot = name.indexOf(u'.');
    // isSymLink also counts a dangling link, which exists() reports as missing because it follows
    // the link.
    for (qint64 counter = 1; candidate.exists() || candidate.isSymLink(); ++counter) {
        const QString number = QStringLiteral(" - ") + QString::number(counter);
        const QString next =
            dot < 0 ? QString(name + number) : QString(name.left(dot) + number + name.mid(dot));
        candidate = QFileInfo(folder.filePath(next));
    }
    // From here the optional holds the file to create, no longer the folder; a caller that retries
    // must restore the folder first.
    myTargetFolderItem = candidate;
}

QString VmDownloadThread::AuthorizationURL() const {
    return myURL ? myURL->GetProperty(QStringLiteral("1")) : QString();
}

// Stored for Event_AuthenticationRequired, which reads them right after asking the host.
void VmDownloadThread::SetUserIDAndPassword(bool tryAgain, const QString& user, const QString& password) {
    myContinueAuthorize = tryAgain;
    myUserID = user;
    myPassword = password;
}

void VmDownloadThread::Event_Connected() {
    myState = kConnected;
}

void VmDownloadThread::Event_ReceiveProgress(qint64 received, qint64 total) {
    const qint64 now = VmDownloadHost::Current().Ticks();
    // Two events in the same tick keep the old rate instead of dividing by zero. Example: 30720
    // new bytes over 60 ticks give 245760 bits, divided by 1.0 and by 1024, a rate of 240.
    if (now != myLastProgressTicks) {
        myLastBandwidth =
            double(8 * (received - myDownloadedBytes)) / (double(now - myLastProgressTicks) / 60.0) / 1024.0;
    }
    myTotalBytes = total;
    myDownloadedBytes = received;
    myLastProgressTicks = now;
}

void VmDownloadThread::Event_DownloadComplete() {
    // Only a body written to a temporary file with a target folder is placed; otherwise the
    // temporary file is just removed below.
    if (!myTemporaryFI.isEmpty() && myTargetFolderItem) {
        const QFileInfo folder = *myTargetFolderItem;
        bool placed = false;
        // A name taken between the choice and the rename is skipped, never replaced.
        for (int attempt = 0; attempt < 8 && !placed; ++attempt) {
            // Each attempt starts again from the folder, since FixFinalFolderItem replaced it with
            // the last chosen file.
            myTargetFolderItem = folder;
            FixFinalFolderItem();
            placed =
                myTargetFolderItem && RenameNoReplace(myTemporaryFI, myTargetFolderItem->absoluteFilePath());
        }
        // After eight failed attempts the folder is restored, the job fails with kErrorFile and
        // the body is deleted.
        if (!placed) {
            myTargetFolderItem = folder;
            SetErrorCode(kErrorFile);
            myState = kFailed;
            DropTemporaryFile();
            return;
        }
        // Clearing the path keeps DropTemporaryFile from deleting what is now the final file;
        // refresh makes the cached file info see it.
        myTemporaryFI.clear();
        myTargetFolderItem->refresh();
    }
    myState = kFinished;
    DropTemporaryFile();
    // A preview only follows a successful placement, since only then is the item a file.
    if (myTargetFolderItem && myTargetFolderItem->isFile() && VmDownloadHost::Current().IsWindowVisible(3)) {
        VmDownloadHost::Current().PreviewFile(*myTargetFolderItem);
    }
    StoreDownloadDate(QStringLiteral("Location DT/DC"));
}

// A body kept in memory is not stored anywhere; the job still counts as finished and the record
// gets its date.
void VmDownloadThread::Event_PageReceived(const QByteArray&) {
    myState = kFinished;
    if (myURL) {
        StoreDownloadDate(QStringLiteral("Location DT/PR"));
        VmDownloadHost::Current().MarkLocalCollectionChanged();
    }
}

void VmDownloadThread::StoreDownloadDate(const QString& location) {
    const QDate today = VmDownloadHost::Current().Today();
    // An invalid date is reported like an out-of-memory failure at the given location, and nothing
    // is stored.
    if (!today.isValid()) {
        TraceWindow::Instance()->ShowError(TraceWindow::NoMemoryReason(), location);
        return;
    }
    if (myURL) {
        // Property "5" of the record gets the date in yyyy-MM-dd form.
        myURL->SetProperty(QStringLiteral("5"), today.toString(QStringLiteral("yyyy-MM-dd")));
    }
}

void VmDownloadThread::Event_Error(int) {
    myState = kFailed;
    DropTemporaryFile();
}

// Reads whatever SetUserIDAndPassword last stored once the host's ask returns; TransferDone
// retries with these on true, or on false finishes with the 401 body.
bool VmDownloadThread::Event_AuthenticationRequired(QString& user, QString& password) {
    VmDownloadHost::Current().AskForAuthorization(this);
    user = myUserID;
    password = myPassword;
    return myContinueAuthorize;
}

void VmDownloadThread::DropTemporaryFile() {
    // Clearing the path makes any later call do nothing.
    if (!myTemporaryFI.isEmpty()) {
        QFile::remove(myTemporaryFI);
        myTemporaryFI.clear();
    }
}
