#include "app/VmAppNetDisk.h"

#include "app/App.h"
#include "collection_window/VmWorkplace.h"
#include "core/VmLogManager.h"
#include "model/VmPreferences.h"
#include "model/VmUrlManager.h"
#include "netdisk/LoadFromIDiskWindow.h"
#include "netdisk/SaveToIDiskWindow.h"
#include "netdisk/VmNetDiskHost.h"
#include "netdisk/VmWebDAV.h"
#include "platform/VmDialogService.h"

namespace {

VmUrlManager* LocalStore() {
    App* app = App::Instance();
    return app ? app->GetLocalURLManager() : nullptr;
}

class AppNetDiskHost final : public VmNetDiskHost {
public:
    std::optional<QFileInfo> CurrentDocument() override {
        App* app = App::Instance();
        return app ? app->GetOpenFI() : std::nullopt;
    }

    bool WriteLocalCollection(const QFileInfo& file, bool clearDirty) override {
        VmUrlManager* store = LocalStore();
        if (!store) {
            VmDialogRequest request;
            request.message = QStringLiteral("Vorl has no open collection to copy to the network disk.");
            request.actionCaption = QStringLiteral("OK");
            VmDialogService::Current().ShowModal(request);
            return false;
        }
        const bool written = store->SaveToFile(file, clearDirty);
        Redraw();
        return written;
    }

    bool IsLocalCollectionDirty() override {
        VmUrlManager* store = LocalStore();
        return store && store->IsDirty();
    }

    void MarkLocalCollectionChanged() override {
        if (VmUrlManager* store = LocalStore()) {
            store->SetDirty();
            Redraw();
        }
    }

    bool PrepareToReplaceCollection() override {
        App* app = App::Instance();
        if (!app) {
            return false;
        }
        if (!app->GetLocalWorkplace()) {
            app->DefaultWorkplace()->Window()->show();
        }
        VmWorkplace* workplace = app->GetLocalWorkplace();
        return workplace && workplace->GetURLManager() && !workplace->SaveIfDirty();
    }

    bool ReplaceCollectionFrom(const QFileInfo& document) override {
        App* app = App::Instance();
        VmWorkplace* workplace = app ? app->GetLocalWorkplace() : nullptr;
        VmUrlManager* store = workplace ? workplace->GetURLManager() : nullptr;
        // The store reads into a new collection and takes it only when the whole document was read.
        if (!store || !store->LoadFromFile(document)) {
            return false;
        }
        // The collection came from the disk: it has no document file here, and the last file stays.
        app->CleanLocalFileReference();
        workplace->UpdateAllViews();
        app->ScheduleMenuUpdate();
        return true;
    }

    void Log(const QString& text) override {
        App* app = App::Instance();
        if (VmLogManager* log = app ? app->GetLogManager() : nullptr) {
            log->AddLogMessage(text);
        }
    }

private:
    static void Redraw() {
        App* app = App::Instance();
        if (VmWorkplace* workplace = app ? app->GetLocalWorkplace() : nullptr) {
            workplace->UpdateAllViews();
        }
        if (app) {
            app->ScheduleMenuUpdate();
        }
    }
};

} // namespace

void VmAppNetDisk::Install(App& app) {
    static AppNetDiskHost host;
    VmNetDiskHost::Replace(&host);
    app.RegisterWindow(QStringLiteral("SaveToIDiskWindow"), [] { return SaveToIDiskWindow::Instance(); });
    app.RegisterWindow(QStringLiteral("LoadFromIDiskWindow"), [] { return LoadFromIDiskWindow::Instance(); });
    // The disks' addresses stand in the preference file, so a user can point them at any WebDAV server.
    app.RunAfterOpen([] {
        App* running = App::Instance();
        if (VmPreferences* preferences = running ? running->GetPreferences() : nullptr) {
            preferences->SetDefaultProperty(QString::fromLatin1(VmWebDAV::kIDiskURLKey),
                                            VmValue(VmWebDAV::DefaultIDiskURL()));
            preferences->SetDefaultProperty(QString::fromLatin1(VmWebDAV::kMacNewsDiskURLKey),
                                            VmValue(VmWebDAV::DefaultMacNewsDiskURL()));
        }
    });
}
