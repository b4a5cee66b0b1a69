#include "app/VmAppMedia.h"

#include "app/App.h"
#include "collection_window/VmWorkplaceServices.h"
#include "media/PreviewImageWindow.h"
#include "media/QTInfoWindow.h"
#include "media/QTPreview.h"
#include "platform/VmWindowActivation.h"

namespace {

// The media commands on top of whatever services were installed before; everything else passes through.
class AppMediaServices final : public VmWorkplaceServices {
public:
    explicit AppMediaServices(VmWorkplaceServices& next)
        : myNext(next) {}

    void PlayURLMovie(const QString& url) override {
        // The player the user asked for comes to the front, the one opened before as well as a new one: a
        // movie playing in a window hidden behind others would be heard and not seen.
        QTPreview* player = QTPreview::Instance();
        VmBringToFront(player);
        player->PlayURLMovie(url);
    }
    void ShowMediaProperties(const QFileInfo& file) override {
        QTInfoWindow::Instance()->ShowPropertiesOf(file);
    }

    bool CheckLocalFolder() override { return myNext.CheckLocalFolder(); }
    void QueueDownload(const VmURLPtr& url) override { myNext.QueueDownload(url); }
    void OpenMultiload(const VmURLPtr& url, QWidget* owner) override { myNext.OpenMultiload(url, owner); }
    void StartDiscovery(const QString& url) override { myNext.StartDiscovery(url); }
    void FillDataForIP(const QString& peer, QByteArray& urls, QByteArray& categories) override {
        myNext.FillDataForIP(peer, urls, categories);
    }
    WorkplaceWindow* LocalWorkplace() override { return myNext.LocalWorkplace(); }

private:
    VmWorkplaceServices& myNext;
};

} // namespace

void VmAppMedia::Install(App& app) {
    static AppMediaServices services(VmWorkplaceServices::Current());
    VmWorkplaceServices::Replace(&services);
    app.RegisterWindow(QStringLiteral("PreviewImageWindow"), [] { return PreviewImageWindow::Instance(); });
    app.RegisterWindow(QStringLiteral("QTPreview"), [] { return QTPreview::Instance(); });
    app.RegisterWindow(QStringLiteral("QTInfoWindow"), [] { return QTInfoWindow::Instance(); });
}
