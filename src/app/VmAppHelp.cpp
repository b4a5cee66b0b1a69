/*
 * Installs the help and public-collection hosts and registers the help windows by class name. Each
 * host method looks up the application object when it is called; without one, it falls back to the
 * base default or to null. Collections from the public-collections window go to
 * VmAppNetDisk::TakeCollection with no change stamp. Install also refuses to quit while a report
 * form is sending, and makes the bug-report form the handler of an unhandled exception.
 */
#include "app/VmAppHelp.h"

#include "app/App.h"
#include "app/VmAppNetDisk.h"
#include "collection_window/VmWorkplace.h"
#include "help/AboutWindow.h"
#include "help/AssistWindow.h"
#include "help/ENFunctionWindow.h"
#include "help/SendBugReport.h"
#include "help/SendFeedback.h"
#include "help/VmHelpHost.h"
#include "model/VmUrlManager.h"
#include "netdisk/InternetTVRWindow.h"
#include "netdisk/VmInternetTVRHost.h"

#include <QPointer>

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
    bool LoadCollection(std::unique_ptr<VmUrlManager> store) override {
        // With no stamp, the local collection is not marked saved before it is replaced, so any
        // unsaved changes are still asked about.
        return VmAppNetDisk::TakeCollection(std::move(store), std::nullopt);
    }
};

} // namespace

void VmAppHelp::Install(App& app) {
    // Function-local statics live until the program ends, so the pointers handed to Replace stay
    // valid.
    static AppHelpHost helpHost;
    static AppInternetTVRHost collectionsHost;
    VmHelpHost::Replace(&helpHost);
    VmInternetTVRHost::Replace(&collectionsHost);
    app.RegisterWindow(QStringLiteral("InternetTVRWindow"), [] { return InternetTVRWindow::Instance(); });
    app.RegisterWindow(QStringLiteral("AboutWindow"), [] { return AboutWindow::Instance(); });
    app.RegisterWindow(QStringLiteral("AssistWindow"), [] { return AssistWindow::Instance(); });
    app.RegisterWindow(QStringLiteral("ENFunctionWindow"), [] { return ENFunctionWindow::Instance(); });
    app.RegisterWindow(QStringLiteral("SendFeedback"), [] { return SendFeedback::Instance(); });
    // A report form refuses to close while it sends, so the quit is refused before any window closes.
    app.AddQuitRefusal([] { return SendFeedback::RefusesQuit() || SendBugReport::RefusesQuit(); });
    // The last stop of an unhandled exception: the form, filled in, modally; the program ends after it.
    app.SetBugReportForm([](const QString& code, const QString& message) {
        QPointer<SendBugReport> form = SendBugReport::Instance();
        // Hidden first, so that exec shows the form afresh as a modal dialog even when it was
        // already open.
        form->hide();
        form->SetError(code, message);
        form->exec();
    });
}
