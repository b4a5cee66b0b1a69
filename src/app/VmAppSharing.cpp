#include "app/VmAppSharing.h"

#include "app/App.h"
#include "collection_window/VmWorkplace.h"
#include "collection_window/VmWorkplaceHost.h"
#include "collection_window/VmWorkplaceServices.h"
#include "collection_window/WorkplaceWindow.h"
#include "sharing/ChatWindow.h"
#include "sharing/SharesWindow.h"
#include "sharing/VmSharingHost.h"
#include "sharing/VmSharingLinks.h"
#include "sharing/VmSharingManager.h"

#include <QPointer>

namespace {

class AppSharingHost final : public VmSharingHost {
public:
    VmURLSharing* GetSharingManager() override {
        App* app = App::Instance();
        return app ? app->GetSharingManager() : nullptr;
    }
    bool IsCollectionWindowOpen() override {
        App* app = App::Instance();
        return app && app->IsWindowVisible(7);
    }
    VmUrlManager* LocalCollection() override {
        App* app = App::Instance();
        return app ? app->GetLocalURLManager() : nullptr;
    }
    void OpenRemoteCollection(const QString& address) override {
        App* app = App::Instance();
        if (!app)
            return;
        auto* window = new WorkplaceWindow(nullptr, address);
        window->show();
        app->RunAfterOpen([opened = QPointer<WorkplaceWindow>(window)] {
            if (opened)
                opened->Event_Open();
        });
        app->AddRemoteWorkplace(window);
        app->ScheduleMenuUpdate();
    }
};

// The collection windows' hub with the sharing group added; everything else is the hub it wraps.
class SharingWorkplaceHost final : public VmWorkplaceHost {
public:
    explicit SharingWorkplaceHost(VmWorkplaceHost& inner)
        : myInner(inner) {}
    bool IsAboutToQuit() override { return myInner.IsAboutToQuit(); }
    VmPreferences* GetPreferences() override { return myInner.GetPreferences(); }
    std::optional<QFileInfo> GetOpenFI() override { return myInner.GetOpenFI(); }
    bool DoSaveFile() override { return myInner.DoSaveFile(); }
    void JoinGroup(WorkplaceWindow*) override { VmSharingLinks::JoinGroup(); }
    void CloseSharingWindows() override { myInner.CloseSharingWindows(); }
    void StopSharing(WorkplaceWindow* window) override { VmSharingLinks::StopSharing(window); }
    void AddForwarder(WorkplaceWindow* window) override { VmSharingLinks::AddForwarder(window); }
    void RemoveForwarder(WorkplaceWindow* window) override { VmSharingLinks::RemoveForwarder(window); }
    WorkplaceWindow* DefaultWorkplace() override { return myInner.DefaultWorkplace(); }

private:
    VmWorkplaceHost& myInner;
};

// The collection windows' services with the peers' texts added; everything else is the services it wraps.
class SharingWorkplaceServices final : public VmWorkplaceServices {
public:
    explicit SharingWorkplaceServices(VmWorkplaceServices& inner)
        : myInner(inner) {}
    bool CheckLocalFolder() override { return myInner.CheckLocalFolder(); }
    void QueueDownload(const VmURLPtr& url) override { myInner.QueueDownload(url); }
    void OpenMultiload(const VmURLPtr& url, QWidget* owner) override { myInner.OpenMultiload(url, owner); }
    void StartDiscovery(const QString& url) override { myInner.StartDiscovery(url); }
    void PlayURLMovie(const QString& url) override { myInner.PlayURLMovie(url); }
    void ShowMediaProperties(const QFileInfo& file) override { myInner.ShowMediaProperties(file); }
    void FillDataForIP(const QString& address, QByteArray& urls, QByteArray& categories) override {
        VmSharingLinks::FillDataForIP(address, urls, categories);
    }
    WorkplaceWindow* LocalWorkplace() override { return myInner.LocalWorkplace(); }

private:
    VmWorkplaceServices& myInner;
};

} // namespace

void VmAppSharing::Install(App& app) {
    static AppSharingHost host;
    static SharingWorkplaceHost workplaceHost(VmWorkplaceHost::Current());
    static SharingWorkplaceServices services(VmWorkplaceServices::Current());
    VmSharingHost::Replace(&host);
    VmWorkplaceHost::Replace(&workplaceHost);
    VmWorkplaceServices::Replace(&services);
    app.RegisterWindow(QStringLiteral("SharesWindow"), [] { return SharesWindow::Instance(); });
    app.RegisterWindow(QStringLiteral("ChatWindow"), [] { return ChatWindow::Instance(); });
    // A program whose windows have closed may still wait a while for work on a server; a copy started
    // meanwhile joins the group and shares on the transfer port itself, and the group has heard this copy
    // leave.
    app.AddLetGo([&app] {
        // Asked quietly: a manager the start could not make was reported then.
        if (auto* sharing = app.findChild<VmURLSharing*>(QString(), Qt::FindDirectChildrenOnly)) {
            sharing->LetGo();
        }
    });
}
