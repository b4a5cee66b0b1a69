#pragma once

#include "downloads/VmDownloadThread.h"

#include <QObject>
#include <QPixmap>

#include <deque>
#include <functional>
#include <vector>

// The application's one download queue: waiting, active and finished jobs, and the scheduler pass that
// starts waiting jobs up to a limit, retires ended ones and feeds the bandwidth monitor. The downloader
// window's timer runs the passes.
class VmDownloadManager : public QObject {
    Q_OBJECT
public:
    // At most this many jobs run at once.
    static constexpr qint32 kMaxActive = 21;

    explicit VmDownloadManager(QObject* parent = nullptr);
    ~VmDownloadManager() override;

    void AddNewJob(const VmURLPtr& url, const std::optional<QFileInfo>& targetFolder);
    QPixmap ChangeState(bool paused);
    bool IsPaused() const { return myIsPaused; }
    qint32 GetUBoundOfWaitings() const { return qint32(myWaitingURLs.size()) - 1; }
    VmDownloadThread* GetWaitingUsingIndex(qint32 index) const { return myWaitingURLs.at(index).get(); }
    qint32 GetUBoundOfActives() const { return qint32(myActiveURLs.size()) - 1; }
    VmDownloadThread* GetActiveUsingIndex(qint32 index) const { return myActiveURLs.at(index).get(); }
    qint32 GetUBoundOfFinished() const { return qint32(myFinishedURLs.size()) - 1; }
    VmDownloadThread* GetFinishedUsingIndex(qint32 index) const { return myFinishedURLs.at(index).get(); }
    void HouseKeeping();
    void StopAllDownloads();
    // How many jobs have ever left the front of the waiting list; with it, a view that remembers the
    // waiting list as it stood finds those rows again without copying the list.
    quint64 LeftWaitingCount() const { return myLeftWaiting; }
    void ShareUsingName(const QString&) {}

    // The bandwidth monitor, while one is open: total kbit/s, then the active, waiting and finished counts.
    using MonitorFeed = std::function<void(qint32 bandwidth, qint32 active, qint32 waiting, qint32 finished)>;
    void SetMonitorFeed(MonitorFeed feed) { myMonitorFeed = std::move(feed); }

private:
    std::deque<VmDownloadThreadPtr> myWaitingURLs;
    std::vector<VmDownloadThreadPtr> myActiveURLs;
    std::vector<VmDownloadThreadPtr> myFinishedURLs;
    quint64 myLeftWaiting = 0;
    bool myIsPaused = true;
    MonitorFeed myMonitorFeed;
};
