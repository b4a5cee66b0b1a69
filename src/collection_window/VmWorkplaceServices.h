#pragma once

#include "model/VmURL.h"

#include <QByteArray>
#include <QFileInfo>
#include <QString>

class QWidget;
class WorkplaceWindow;

// What the collection window's commands hand to the subsystems that come after it: the downloader, the
// Multiload window, the page analyser, the media player and inspector, and the sharing manager's peer data.
// Those subsystems (or the application hub) register their own; until they do, each call does nothing and
// the window works alone. Tests install a recording one.
class VmWorkplaceServices {
public:
    virtual ~VmWorkplaceServices();

    // The downloader's check of the download folder (it asks for one when none is set, and says so when the
    // downloads are delayed for want of one); true when a folder is set. Batches check once and then queue
    // each record with QueueDownload.
    virtual bool CheckLocalFolder() { return false; }
    virtual void QueueDownload(const VmURLPtr&) {}
    // The Multiload window on the record's address, shown for the collection window that asks.
    virtual void OpenMultiload(const VmURLPtr&, QWidget* /*owner*/) {}
    // The page analyser: shown, its address field set, the analysis started.
    virtual void StartDiscovery(const QString&) {}
    // The media player on an address, and the media inspector on an existing local file.
    virtual void PlayURLMovie(const QString&) {}
    virtual void ShowMediaProperties(const QFileInfo&) {}
    // The collection texts (UTF-8) a peer has sent; both empty while no complete pair waits.
    virtual void FillDataForIP(const QString&, QByteArray& urls, QByteArray& categories) {
        urls.clear();
        categories.clear();
    }
    // The first open local collection window; the stand-alone form takes any open local window.
    virtual WorkplaceWindow* LocalWorkplace();

    static VmWorkplaceServices& Current();
    // nullptr goes back to the stand-alone services; answers the ones it displaced.
    static VmWorkplaceServices* Replace(VmWorkplaceServices* replacement);
};

// Registers the URL and Smart Group editors with the records, so VmURL::StartEdit and
// VmCategory::StartEdit open them. Called once at start.
void VmInstallWorkplaceEditors();
