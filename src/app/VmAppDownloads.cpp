#include "app/VmAppDownloads.h"

#include "app/App.h"
#include "app/PrefsWindow.h"
#include "collection_window/VmWorkplace.h"
#include "collection_window/VmWorkplaceServices.h"
#include "downloads/DLMonitorWindow.h"
#include "downloads/DiscoverWindow.h"
#include "downloads/DownloaderWindow.h"
#include "downloads/MultiloadWindow.h"
#include "downloads/VmDownloadHost.h"
#include "media/PreviewImageWindow.h"
#include "model/VmUrlManager.h"

namespace {

class AppDownloadHost final : public VmDownloadHost {
public:
    VmDownloadManager* GetDownloadManager() override {
        App* app = App::Instance();
        return app ? app->GetDownloadManager() : nullptr;
    }

    bool IsWindowVisible(int kind) override {
        App* app = App::Instance();
        return app && app->IsWindowVisible(kind);
    }

    void ShowPreferencesModal() override {
        App* app = App::Instance();
        if (PrefsWindow* preferences = app ? app->GetPrefsWindow() : nullptr) {
            preferences->exec();
        }
    }

    void MarkLocalCollectionChanged() override {
        App* app = App::Instance();
        if (VmUrlManager* collection = app ? app->GetLocalURLManager() : nullptr) {
            collection->SetDirty();
        }
    }

    // Only an open preview takes the file, and it is neither created nor raised for it.
    void PreviewFile(const QFileInfo& file) override {
        if (PreviewImageWindow* preview = PreviewImageWindow::Existing()) {
            preview->ShowFile(file.absoluteFilePath());
        }
    }
};

// The collection window's download commands, on top of the stand-alone services.
class AppDownloadServices final : public VmWorkplaceServices {
public:
    // Once for the whole selection: without a folder the user hears why nothing was queued, and with one a
    // job whose day's subfolder cannot be made is still queued, as every other way into the queue does.
    bool CheckLocalFolder() override { return DownloaderWindow::Instance()->HasFolderAfterCheck(); }

    void QueueDownload(const VmURLPtr& url) override { DownloaderWindow::Instance()->AppendURL(url); }

    void OpenMultiload(const VmURLPtr& url, QWidget* owner) override {
        MultiloadWindow::Instance(owner)->SetURL(url);
    }

    void StartDiscovery(const QString& url) override {
        DiscoverWindow* analyser = DiscoverWindow::Instance();
        analyser->show();
        analyser->raise();
        analyser->SetURL(url);
        analyser->StartDiscovery();
    }
};

} // namespace

void VmAppDownloads::Install(App& app) {
    static AppDownloadHost host;
    static AppDownloadServices services;
    VmDownloadHost::Replace(&host);
    VmWorkplaceServices::Replace(&services);
    app.RegisterWindow(QStringLiteral("DownloaderWindow"), [] { return DownloaderWindow::Instance(); });
    app.RegisterWindow(QStringLiteral("DLMonitorWindow"), [] { return DLMonitorWindow::Instance(); });
    app.RegisterWindow(QStringLiteral("MultiloadWindow"), [] { return MultiloadWindow::Instance(); });
    app.RegisterWindow(QStringLiteral("DiscoverWindow"), [] { return DiscoverWindow::Instance(); });
}
