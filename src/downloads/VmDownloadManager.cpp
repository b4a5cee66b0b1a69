/*
 * Keeps download jobs in three lists and moves each through them: AddNewJob queues a job as
 * waiting, HouseKeeping starts waiting jobs in arrival order while fewer than kMaxActive run,
 * moves those that finished or failed to the finished list and reports totals to the monitor feed,
 * and StopAllDownloads cancels and drops every active and waiting job. ChangeState only records
 * the paused flag and returns the matching 16 by 16 icon.
 */
#include "downloads/VmDownloadManager.h"

#include "core/VmPrefKeys.h"
#include "downloads/VmDownloadHost.h"

#include <QIcon>

VmDownloadManager::VmDownloadManager(QObject* parent)
    : QObject(parent) {}

VmDownloadManager::~VmDownloadManager() = default;

void VmDownloadManager::AddNewJob(const VmURLPtr& url, const std::optional<QFileInfo>& targetFolder) {
    myWaitingURLs.push_back(std::make_shared<VmDownloadThread>(url, targetFolder));
}

QPixmap VmDownloadManager::ChangeState(bool paused) {
    myIsPaused = paused;
    return QIcon(paused ? QStringLiteral(":/images/178-pause16.svg")
                        : QStringLiteral(":/images/180-splay16.svg"))
        .pixmap(16, 16);
}

void VmDownloadManager::HouseKeeping() {
    while (qint32(myActiveURLs.size()) < kMaxActive && !myWaitingURLs.empty()) {
        VmDownloadThreadPtr job = std::move(myWaitingURLs.front());
        myWaitingURLs.pop_front();
        // Each started job counts as one leaving the waiting front, so LeftWaitingCount stays in
        // step with pop_front.
        ++myLeftWaiting;
        myActiveURLs.push_back(job);
        job->StartDownload();
    }
    // The index only advances past jobs that stay; after an erase the next job slides into slot i
    // and must be checked at the same index.
    for (size_t i = 0; i < myActiveURLs.size();) {
        const qint32 state = myActiveURLs[i]->GetState();
        if (state != VmDownloadThread::kFinished && state != VmDownloadThread::kFailed) {
            ++i;
            continue;
        }
        myFinishedURLs.push_back(std::move(myActiveURLs[i]));
        myActiveURLs.erase(myActiveURLs.begin() + qsizetype(i));
        // Spoken only when this pass empties the active list, not again on later passes while it
        // stays empty.
        if (myActiveURLs.empty() && VmDownloadPrefs::Boolean(VmPrefKey::kSpokenFinishedNotification)) {
            VmDownloadHost::Current().Speak(QStringLiteral("All Downloads finished."));
        }
    }
    if (myMonitorFeed) {
        qint32 bandwidth = 0;
        for (const VmDownloadThreadPtr& job : myActiveURLs) {
            bandwidth += job->GetBandwithUsage();
        }
        myMonitorFeed(bandwidth, qint32(myActiveURLs.size()), qint32(myWaitingURLs.size()),
                      qint32(myFinishedURLs.size()));
    }
}

void VmDownloadManager::StopAllDownloads() {
    while (!myActiveURLs.empty()) {
        myActiveURLs.back()->Close();
        myActiveURLs.pop_back();
    }
    // Jobs dropped from the waiting list also count as having left it, as if popped from the
    // front.
    myLeftWaiting += myWaitingURLs.size();
    while (!myWaitingURLs.empty()) {
        myWaitingURLs.back()->Close();
        myWaitingURLs.pop_back();
    }
}
