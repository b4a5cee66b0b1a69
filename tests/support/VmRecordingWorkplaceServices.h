#pragma once

#include "collection_window/VmWorkplaceServices.h"

#include "collection_window/WorkplaceWindow.h"

#include <QHash>
#include <QPair>
#include <QPointer>
#include <QStringList>

// Stands in for the subsystems after the collection window while alive: every hand-over is recorded as
// "what address" in `calls`; the download folder check, the peers' texts and the local window are set by
// the test.
class VmRecordingWorkplaceServices final : public VmWorkplaceServices {
public:
    VmRecordingWorkplaceServices()
        : myPrevious(VmWorkplaceServices::Replace(this)) {}
    ~VmRecordingWorkplaceServices() override { VmWorkplaceServices::Replace(myPrevious); }
    VmRecordingWorkplaceServices(const VmRecordingWorkplaceServices&) = delete;
    VmRecordingWorkplaceServices& operator=(const VmRecordingWorkplaceServices&) = delete;

    bool CheckLocalFolder() override {
        ++folderChecks;
        return hasLocalFolder;
    }
    void QueueDownload(const VmURLPtr& url) override {
        Record(QStringLiteral("download"), url->GetProperty(QStringLiteral("1")));
    }
    void OpenMultiload(const VmURLPtr& url, QWidget*) override {
        Record(QStringLiteral("multiload"), url->GetProperty(QStringLiteral("1")));
    }
    void StartDiscovery(const QString& url) override { Record(QStringLiteral("discover"), url); }
    void PlayURLMovie(const QString& url) override { Record(QStringLiteral("play"), url); }
    void ShowMediaProperties(const QFileInfo& file) override {
        Record(QStringLiteral("inspect"), file.absoluteFilePath());
    }
    void FillDataForIP(const QString& peer, QByteArray& urls, QByteArray& categories) override {
        const QPair<QString, QString> texts = peerTexts.value(peer);
        urls = texts.first.toUtf8();
        categories = texts.second.toUtf8();
    }
    WorkplaceWindow* LocalWorkplace() override { return localWorkplace; }

    QStringList calls;
    int folderChecks = 0;
    bool hasLocalFolder = true;
    // Peer name -> (URL text, Smart Group text).
    QHash<QString, QPair<QString, QString>> peerTexts;
    QPointer<WorkplaceWindow> localWorkplace;

private:
    void Record(const QString& what, const QString& address) { calls.append(what + u' ' + address); }

    VmWorkplaceServices* myPrevious;
};
