#include "app/VmAppHelp.h"

#include "app/App.h"
#include "collection_window/VmWorkplace.h"
#include "help/AboutWindow.h"
#include "help/AssistWindow.h"
#include "help/ENFunctionWindow.h"
#include "help/SendBugReport.h"
#include "help/SendFeedback.h"
#include "help/VmHelpHost.h"
#include "model/VmMessageBox.h"
#include "model/VmUrlManager.h"
#include "netdisk/InternetTVRWindow.h"
#include "netdisk/VmInternetTVRHost.h"

#include <QPointer>

#include <new>

namespace {

class AppHelpHost final : public VmHelpHost {
public:
    QString MakerServer() override {
        App* app = App::Instance();
        return app ? app->MakerServer() : VmHelpHost::MakerServer();
    }
    VmPreferences* GetPreferences() override {
        App* app = App::Instance();
        return app ? app->GetPreferences() : nullptr;
    }
    QPixmap AppLogo() override {
        App* app = App::Instance();
        return app ? app->AppLogo() : QPixmap();
    }
};

class AppInternetTVRHost final : public VmInternetTVRHost {
public:
    QString MakerServer() override {
        App* app = App::Instance();
        return app ? app->MakerServer() : VmInternetTVRHost::MakerServer();
    }
    VmPreferences* GetPreferences() override {
        App* app = App::Instance();
        return app ? app->GetPreferences() : nullptr;
    }
    bool LoadCollection(const QFileInfo& document) override {
        App* app = App::Instance();
        if (!app) {
            return false;
        }
        // Read in full first: a document that cannot be read leaves the local collection, the current
        // document and the last-file preference as they were.
        std::unique_ptr<VmUrlManager> store;
        try {
            store = std::make_unique<VmUrlManager>(false);
        } catch (const std::bad_alloc&) {
            VmShowMessageBox(
                QStringLiteral("Sorry, Vorl failed to load the file due to some file related error."));
            return false;
        }
        if (!store->LoadFromFile(document)) {
            return false;
        }
        if (!app->GetLocalWorkplace()) {
            QWidget* window = app->DefaultWorkplace()->Window();
            window->show();
            window->raise();
        }
        VmWorkplace* workplace = app->GetLocalWorkplace();
        if (!workplace || !workplace->InitWorkplace(std::move(store), QString(), false)) {
            return false;
        }
        // The collection belongs to no file: a later Save asks for a name.
        app->CleanLocalFileReference();
        workplace->UpdateAllViews();
        app->ScheduleMenuUpdate();
        return true;
    }
};

} // namespace

void VmAppHelp::Install(App& app) {
    static AppHelpHost helpHost;
    static AppInternetTVRHost collectionsHost;
    VmHelpHost::Replace(&helpHost);
    VmInternetTVRHost::Replace(&collectionsHost);
    app.RegisterWindow(QStringLiteral("InternetTVRWindow"), [] { return InternetTVRWindow::Instance(); });
    app.RegisterWindow(QStringLiteral("AboutWindow"), [] { return AboutWindow::Instance(); });
    app.RegisterWindow(QStringLiteral("AssistWindow"), [] { return AssistWindow::Instance(); });
    app.RegisterWindow(QStringLiteral("ENFunctionWindow"), [] { return ENFunctionWindow::Instance(); });
    app.RegisterWindow(QStringLiteral("SendFeedback"), [] { return SendFeedback::Instance(); });
    // The last stop of an unhandled exception: the form, filled in, modally; the program ends after it.
    app.SetBugReportForm([](const QString& code, const QString& message) {
        QPointer<SendBugReport> form = SendBugReport::Instance();
        form->hide();
        form->SetError(code, message);
        form->exec();
    });
}
