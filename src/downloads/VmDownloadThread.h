#pragma once

#include "downloads/VmAuthorizationCaller.h"
#include "model/VmURL.h"
#include "net/VmHttpClient.h"

#include <QFileInfo>

#include <optional>

// One download: the request for one URL record, the temporary file that receives the body, the state and
// byte counts the downloader window shows, and at the end the file placed under a new name in the target
// folder. Not a thread: its events arrive on the application's event loop like every socket's.
class VmDownloadThread : public VmHttpClient, public VmAuthorizationCaller {
    Q_OBJECT
public:
    enum State : qint32 { kConnected = 1, kInited = 2, kFinished = 3, kFailed = 5, kCanceled = 6 };

    VmDownloadThread();
    VmDownloadThread(VmURLPtr url, std::optional<QFileInfo> targetFolder);
    ~VmDownloadThread() override;

    // The owner's cancel: the request ends, the temporary file goes, the state is "Canceled".
    void Close();
    void SetURL(VmURLPtr url);
    VmURLPtr GetURL() const { return myURL; }
    // Column texts of the downloader's lists: 1 the bytes so far, 2 the announced total, else "?".
    QString GetProperty(qint32 column) const;
    void StartDownload();
    qint32 GetState() const { return myState; }
    QString GetStateAsString() const;
    // The last measured rate in kbit/s, the fraction dropped.
    qint32 GetBandwithUsage() const { return qint32(myLastBandwidth); }
    // Turns the target folder into a file in it whose name does not exist yet.
    void FixFinalFolderItem();

    QString AuthorizationURL() const override;
    void SetUserIDAndPassword(bool tryAgain, const QString& user, const QString& password) override;

    // The state text of a state and, for a failure, of the client's error code.
    static QString StateText(qint32 state, int errorCode);
    // The size text of a byte count: B below 1024, KB below 1048576, MB above.
    static QString SizeText(qint64 bytes);
    // A name taken from a URL made safe to create inside a folder: no path separators, no control
    // characters, no leading "." or "-", not empty and not overlong.
    static QString SafeFileName(const QString& name);

    // For tests and the window: the final file, the temporary file and the counts.
    std::optional<QFileInfo> TargetFolderItem() const { return myTargetFolderItem; }
    QString TemporaryFilePath() const { return myTemporaryFI; }
    qint64 DownloadedBytes() const { return myDownloadedBytes; }
    qint64 TotalBytes() const { return myTotalBytes; }

protected:
    void Event_Connected() override;
    void Event_ReceiveProgress(qint64 received, qint64 total) override;
    void Event_DownloadComplete() override;
    void Event_PageReceived(const QByteArray& body) override;
    void Event_Error(int code) override;
    bool Event_AuthenticationRequired(QString& user, QString& password) override;

private:
    void DropTemporaryFile();
    void StoreDownloadDate(const QString& location);

    VmURLPtr myURL;
    qint64 myTotalBytes = 0;
    qint64 myDownloadedBytes = 0;
    qint32 myState = kInited;
    qint64 myLastProgressTicks = 0;
    double myLastBandwidth = 0;
    std::optional<QFileInfo> myTargetFolderItem;
    QString myTemporaryFI;
    QString myUserID;
    QString myPassword;
    bool myContinueAuthorize = false;
};

using VmDownloadThreadPtr = std::shared_ptr<VmDownloadThread>;
