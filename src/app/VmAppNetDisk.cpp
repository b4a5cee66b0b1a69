#include "app/VmAppNetDisk.h"

#include "app/App.h"
#include "collection_window/VmWorkplace.h"
#include "core/VmLogManager.h"
#include "model/VmPreferences.h"
#include "model/VmUrlManager.h"
#include "netdisk/LoadFromIDiskWindow.h"
#include "netdisk/SaveToIDiskWindow.h"
#include "netdisk/VmDiskTools.h"
#include "netdisk/VmNetDiskHost.h"
#include "netdisk/VmWebDAV.h"
#include "platform/VmBusyCursor.h"
#include "platform/VmDialogService.h"

#include <utility>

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

    std::optional<quint64> WriteLocalCollection(const QFileInfo& file) override {
        VmUrlManager* store = LocalStore();
        if (!store) {
            VmDialogRequest request;
            request.message = QStringLiteral("Vorl has no open collection to copy to the network disk.");
            request.actionCaption = QStringLiteral("OK");
            VmDialogService::Current().ShowModal(request);
            return std::nullopt;
        }
        const quint64 stamp = store->ChangeStamp();
        // Written before the save window shows its busy bar: a large collection holds the windows meanwhile.
        VmBusyCursor busy;
        if (!store->SaveCopyToFile(file)) {
            return std::nullopt;
        }
        return stamp;
    }

    void MarkLocalCollectionSaved(quint64 stamp) override {
        VmUrlManager* store = LocalStore();
        if (store && store->MarkSavedIfUnchanged(stamp)) {
            Redraw();
        }
    }

    std::optional<quint64> PrepareToReplaceCollection() override {
        App* app = App::Instance();
        if (!app) {
            return std::nullopt;
        }
        if (!app->GetLocalWorkplace()) {
            app->DefaultWorkplace()->Window()->show();
        }
        VmWorkplace* workplace = app->GetLocalWorkplace();
        VmUrlManager* store = workplace ? workplace->GetURLManager() : nullptr;
        // The question runs an event loop of its own, in which the window may go.
        const QPointer<QWidget> window = store ? workplace->Window() : nullptr;
        if (!store || workplace->SaveIfDirty() || !window) {
            return std::nullopt;
        }
        // The question may have saved the collection, or the window may hold another one now.
        store = workplace->GetURLManager();
        return store ? std::optional<quint64>(store->ChangeStamp()) : std::nullopt;
    }

    bool ReplaceCollection(std::unique_ptr<VmUrlManager> store, quint64 stamp) override {
        return VmAppNetDisk::TakeCollection(std::move(store), stamp);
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
    // A save under way has its document already; stopped, it leaves the collection as unsaved as it was, so
    // the collection window's own question follows.
    app.AddQuitQuestion([] { return VmNetDiskWindow::AskToStopEverySave(); });
    // A save stopped at Quit may still be stored by the server: the program ends once that is settled and its
    // hidden copy removed, or at the disk tools' bound.
    app.AddQuitWait(
        [](std::function<void()> ended) { VmDiskTools::Current().AwaitStopped(std::move(ended)); });
    // A disk address the user has not changed stays out of the preference file (a missing one means the
    // built-in default), so that a later change of the default reaches the user. Earlier starts stored the
    // default there: such a copy goes.
    app.RunAfterOpen([] {
        App* running = App::Instance();
        if (VmPreferences* preferences = running ? running->GetPreferences() : nullptr) {
            const std::pair<const char*, QString> defaults[] = {
                {VmWebDAV::kIDiskURLKey, VmWebDAV::DefaultIDiskURL()},
                {VmWebDAV::kMacNewsDiskURLKey, VmWebDAV::DefaultMacNewsDiskURL()}};
            for (const auto& [key, address] : defaults) {
                const QString name = QString::fromLatin1(key);
                if (preferences->HasProperty(name) && preferences->GetProperty(name).ToText() == address)
                    preferences->RemoveProperty(name);
            }
        }
    });
}

bool VmAppNetDisk::TakeCollection(std::unique_ptr<VmUrlManager> store, std::optional<quint64> prepared) {
    App* app = App::Instance();
    if (!app || !store) {
        return false;
    }
    if (!app->GetLocalWorkplace()) {
        QWidget* window = app->DefaultWorkplace()->Window();
        window->show();
        window->raise();
    }
    VmWorkplace* workplace = app->GetLocalWorkplace();
    if (!workplace) {
        return false;
    }
    // The user answered the question about unsaved changes already; it comes again only for changes made
    // since, or for a collection other than the one asked about.
    if (VmUrlManager* local = workplace->GetURLManager(); local && prepared) {
        local->MarkSavedIfUnchanged(*prepared);
    }
    // Binding the window to the store selects the store's first Smart Group, so the window shows its links.
    if (!workplace->InitWorkplace(std::move(store), QString(), false)) {
        return false;
    }
    app->CleanLocalFileReference();
    workplace->UpdateAllViews();
    app->ScheduleMenuUpdate();
    return true;
}
