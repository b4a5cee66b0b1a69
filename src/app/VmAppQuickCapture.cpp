#include "app/VmAppQuickCapture.h"

#include "app/App.h"
#include "app/DropWindow.h"
#include "app/VmHotKeyControl.h"
#include "app/VmQuickCaptureHost.h"
#include "app/VmServicesListener.h"
#include "collection_window/VmWorkplace.h"
#include "core/VmWindowKinds.h"

#include <QGuiApplication>
#include <QMimeData>

namespace {

// The host the program registers: everything goes through the application object.
class VmAppHost final : public VmQuickCaptureHost {
public:
    VmUrlManager* GetLocalURLManager() override {
        App* app = App::Instance();
        return app ? app->GetLocalURLManager() : nullptr;
    }

    void UpdateLocalURLView() override {
        App* app = App::Instance();
        if (VmWorkplace* workplace = app ? app->GetLocalWorkplace() : nullptr) {
            workplace->UpdateAllViews();
        }
    }

    QWidget* AppendToDownloader(const VmURLPtr& url) override {
        App* app = App::Instance();
        QWidget* downloader = app ? app->ShowWindow(QStringLiteral("DownloaderWindow")) : nullptr;
        if (downloader) {
            QMetaObject::invokeMethod(downloader, "AppendURL",
                                      Q_ARG(QString, url->GetProperty(QStringLiteral("1"))));
        }
        return downloader;
    }

    bool IsCollectionWindowOpen() override {
        App* app = App::Instance();
        return app && app->IsWindowVisible(VmWindowKinds::kWorkplaceWindow);
    }

    void TakeDroppedText(const QString& text) override {
        QMimeData data;
        data.setText(text);
        DropWindow::HandleDroppedItem(&data);
    }

    bool IsFrontmost() override { return QGuiApplication::applicationState() == Qt::ApplicationActive; }
};

// What the application keeps for the whole run.
struct VmQuickCapture {
    VmAppHost host;
    VmHotKeyControl hotKey;
    VmServicesListener services;

    VmQuickCapture() { VmQuickCaptureHost::Replace(&host); }
    ~VmQuickCapture() {
        if (&VmQuickCaptureHost::Current() == &host) {
            VmQuickCaptureHost::Replace(nullptr);
        }
    }
};

} // namespace

void VmAppQuickCapture::Install(App& app) {
    auto capture = std::make_shared<VmQuickCapture>();
    // No session bus (a bare console, some containers): the program runs without the Services entry.
    app.SetServicesListener([capture] { capture->services.Listen(); });
    // The switch holds the parts, so they go with the application object's own members, while the
    // application and its X11 connection still exist.
    app.SetHotKeySwitch([capture] { capture->hotKey.SwitchHotKeyState(); });
    // A program whose windows have closed may still wait a while for work on a server; a copy started
    // meanwhile is the one the user reaches with the hot key and the Services entry.
    app.AddLetGo([capture] {
        capture->hotKey.LetGo();
        capture->services.LetGo();
    });
}
