#pragma once

#include "model/VmURL.h"

#include <QFileInfo>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

namespace Ui {
class DownloaderWindow;
}
class QMimeData;
class VmDownloadManager;
class VmDownloadListModel;
class VmFinishedListModel;

// The one downloader window: running and waiting downloads above, finished and failed ones below. Its
// one-second timer drives the download queue, and its AppendURL operations are the only way into it.
class DownloaderWindow : public QWidget {
    Q_OBJECT
public:
    // The open window, or a new one, shown.
    static DownloaderWindow* Instance();
    static DownloaderWindow* Existing();

    DownloaderWindow();
    ~DownloaderWindow() override;

    void AppendURL(const VmURLPtr& url);
    Q_INVOKABLE void AppendURL(const QString& url);
    void AppendURL(const QStringList& urls);
    // Makes sure the download folder preference names an existing, writeable folder: asks for one when
    // none is set, clears it when it is gone or cannot be written.
    void CheckLocalFolder();
    // The folder check and, without a folder afterwards, the message that nothing was queued; whether a
    // folder is set. A batch from elsewhere runs it once before queueing its records.
    bool HasFolderAfterCheck();
    // The folder a download queued now goes to (today's subfolder when those are on), or none.
    static std::optional<QFileInfo> GetTargetFolderItem();
    void HandleDroppedItem(const QMimeData* data);
    void UpdateDownloadView();
    void HandleCommand(const QString& command);
    // The text a finished row carries when dragged out.
    QString DragTextOfFinishedRow(int row) const;

protected:
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void SetUpDrop();
    void ShowContextMenu(const QPoint& position);
    void RevealDownloadFolder();
    // Queues each address as a job of its own; the target folder is looked at once for them all.
    void Queue(const QStringList& addresses);

    std::unique_ptr<Ui::DownloaderWindow> myUi;
    QPointer<VmDownloadManager> myDownloadManager;
    VmDownloadListModel* myRunningModel;
    VmFinishedListModel* myFinishedModel;
    QTimer myRefreshTimer;
    bool myPositionRestored = false;
};
