#include "downloads/VmDownloadThread.h"

#include "core/TraceWindow.h"
#include "downloads/VmDownloadHost.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

namespace {

const QString kUserAgent = QStringLiteral(
    "Mozilla/5.0 (Macintosh; U; PPC Mac OS X; en-us) AppleWebKit/XX (KHTML, like Gecko) Safari/YY");

// Up to three decimals, trailing zeros and a bare point dropped.
QString Decimals(double value) {
    QString text = QString::number(value, 'f', 3);
    while (text.endsWith(u'0')) {
        text.chop(1);
    }
    if (text.endsWith(u'.')) {
        text.chop(1);
    }
    return text;
}

} // namespace

VmDownloadThread::VmDownloadThread()
    : myLastProgressTicks(VmDownloadHost::Current().Ticks()) {}

VmDownloadThread::VmDownloadThread(VmURLPtr url, std::optional<QFileInfo> targetFolder)
    : VmDownloadThread() {
    SetURL(std::move(url));
    myTargetFolderItem = std::move(targetFolder);
}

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
    myLastProgressTicks = VmDownloadHost::Current().Ticks();
    myLastBandwidth = 0;
    QTemporaryFile temporary(QDir::tempPath() + QStringLiteral("/vorl-download-XXXXXX"));
    temporary.setAutoRemove(false);
    myTemporaryFI = temporary.open() ? temporary.fileName() : QString();
    temporary.close();
    SetRequestHeader(QStringLiteral("User-Agent"), kUserAgent);
    const QString address = myURL ? myURL->GetProperty(QStringLiteral("1")) : QString();
    Get(address, myTemporaryFI);
}

QString VmDownloadThread::GetStateAsString() const {
    return StateText(myState, ErrorCode());
}

QString VmDownloadThread::StateText(qint32 state, int errorCode) {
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
    default:
        return QStringLiteral("Error ") + QString::number(errorCode);
    }
}

QString VmDownloadThread::SafeFileName(const QString& name) {
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name) {
        safe.append(c == u'/' || c == u'\\' || c.category() == QChar::Other_Control ? QChar(u'_') : c);
    }
    if (safe.startsWith(u'.') || safe.startsWith(u'-')) {
        safe[0] = u'_';
    }
    // Most file systems take 255 bytes; room is left for the " - n" of a repeated name.
    while (safe.toUtf8().size() > 200) {
        safe.chop(1);
    }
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
    if (name.compare(QStringLiteral("New File"), Qt::CaseInsensitive) == 0) {
        name += QStringLiteral(" - ") + myURL->GetHostName();
    }
    name = SafeFileName(name);
    const QDir folder(myTargetFolderItem->absoluteFilePath());
    QFileInfo candidate(folder.filePath(name));
    const qsizetype dot = name.indexOf(u'.');
    for (qint64 counter = 1; candidate.exists() || candidate.isSymLink(); ++counter) {
        const QString number = QStringLiteral(" - ") + QString::number(counter);
        const QString next =
            dot < 0 ? QString(name + number) : QString(name.left(dot) + number + name.mid(dot));
        candidate = QFileInfo(folder.filePath(next));
    }
    myTargetFolderItem = candidate;
}

QString VmDownloadThread::AuthorizationURL() const {
    return myURL ? myURL->GetProperty(QStringLiteral("1")) : QString();
}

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
    if (now != myLastProgressTicks) {
        myLastBandwidth =
            double(8 * (received - myDownloadedBytes)) / (double(now - myLastProgressTicks) / 60.0) / 1024.0;
    }
    myTotalBytes = total;
    myDownloadedBytes = received;
    myLastProgressTicks = now;
}

void VmDownloadThread::Event_DownloadComplete() {
    myState = kFinished;
    if (!myTemporaryFI.isEmpty()) {
        if (myTargetFolderItem) {
            FixFinalFolderItem();
            // rename never replaces an existing file: a name taken meanwhile leaves the download where
            // it was, and it is dropped like a failed move.
            if (myTargetFolderItem && !myTargetFolderItem->exists() &&
                QFile::rename(myTemporaryFI, myTargetFolderItem->absoluteFilePath())) {
                myTargetFolderItem->refresh();
                if (VmDownloadHost::Current().IsWindowVisible(3)) {
                    VmDownloadHost::Current().PreviewFile(*myTargetFolderItem);
                }
            }
        }
        DropTemporaryFile();
    }
    StoreDownloadDate(QStringLiteral("Location DT/DC"));
}

void VmDownloadThread::Event_PageReceived(const QByteArray&) {
    myState = kFinished;
    if (myURL) {
        StoreDownloadDate(QStringLiteral("Location DT/PR"));
        VmDownloadHost::Current().MarkLocalCollectionChanged();
    }
}

void VmDownloadThread::StoreDownloadDate(const QString& location) {
    const QDate today = VmDownloadHost::Current().Today();
    if (!today.isValid()) {
        TraceWindow::Instance()->ShowError(TraceWindow::NoMemoryReason(), location);
        return;
    }
    if (myURL) {
        myURL->SetProperty(QStringLiteral("5"), today.toString(QStringLiteral("yyyy-MM-dd")));
    }
}

void VmDownloadThread::Event_Error(int) {
    myState = kFailed;
    DropTemporaryFile();
}

bool VmDownloadThread::Event_AuthenticationRequired(QString& user, QString& password) {
    VmDownloadHost::Current().AskForAuthorization(this);
    user = myUserID;
    password = myPassword;
    return myContinueAuthorize;
}

void VmDownloadThread::DropTemporaryFile() {
    if (!myTemporaryFI.isEmpty()) {
        QFile::remove(myTemporaryFI);
        myTemporaryFI.clear();
    }
}
