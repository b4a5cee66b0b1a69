/*
 * Keeps the menu bar's enabled and checked states in step with the open windows and the
 * collection's state. Other code calls ScheduleMenuUpdate after each change, and repeated calls
 * are merged into one deferred UpdateEnabling on the menu bar. Event_EnableMenuItems works out
 * each item's state from IsWindowVisible, from the selection in the default workplace and from the
 * dirty flag of the local workplace's store.
 */
#include "app/App.h"

#include "app/DropWindow.h"
#include "app/FileTypes.h"
#include "app/PrefsWindow.h"
#include "app/VmException.h"
#include "app/VmInterimWorkplace.h"
#include "app/VmPublicIndexCheck.h"
#include "collection_window/ImportFolderWindow.h"
#include "collection_window/VmWorkplace.h"
#include "core/ProfileWindow.h"
#include "core/TraceWindow.h"
#include "core/VmLogManager.h"
#include "core/VmLogWindow.h"
#include "core/VmSettingsAccess.h"
#include "core/VmTools.h"
#include "core/VmTracer.h"
#include "downloads/VmDownloadManager.h"
#include "model/VmPreferences.h"
#include "model/VmUrlManager.h"
#include "platform/VmDialogService.h"
#include "platform/VmTerminator.h"
#include "platform/VmUrlOpener.h"
#include "platform/VmWindowRegistry.h"
#include "widgets/MenuBar1.h"
#include "widgets/VmFileDialogs.h"
#include "widgets/VmPictures.h"

#include <QFileOpenEvent>
#include <QTabWidget>
#include <QTimer>

#include <any>
#include <functional>
#include <regex>
#include <typeinfo>
#include <variant>

// ---------------------------------------------------------------------------------------------------------
// Menu enabling

void App::ScheduleMenuUpdate() {
    // Repeated calls within one pass of the event loop cost a single update: three saves in a row
    // queue only one timer.
    if (myMenuUpdatePending) {
        return;
    }
    myMenuUpdatePending = true;
    // A zero timeout runs the update after the current event is finished, so it reads the state
    // the caller left behind; with App as context, the timer is dropped if App is destroyed.
    QTimer::singleShot(0, this, [this] {
        // The flag is cleared before the update, so a change made during UpdateEnabling can
        // schedule another one.
        myMenuUpdatePending = false;
        MenuBar1::Instance()->UpdateEnabling();
    });
}

void App::Event_EnableMenuItems() {
    MenuBar1* bar = MenuBar1::Instance();
    const auto set = [bar](const char* name, bool enabled) {
        bar->Item(QString::fromLatin1(name))->setEnabled(enabled);
    };
    const auto check = [bar](const char* name, bool checked) {
        bar->Item(QString::fromLatin1(name))->setChecked(checked);
    };
    // Kind 7 counts any VmWorkplace window, local or remote, while urlSelected asks only the
    // default workplace.
    const bool collectionOpen = IsWindowVisible(7);
    // Enabling never creates a window: the selection is asked of the default window only if it exists.
    const VmWorkplace* defaultWorkplace = ExistingDefaultWorkplace();
    const bool urlSelected = collectionOpen && defaultWorkplace && defaultWorkplace->IsURLSelected();
    VmWorkplace* local = GetLocalWorkplace();
    const VmUrlManager* localStore = local ? local->GetURLManager() : nullptr;

    set("NetworkChat", collectionOpen);
    set("NetworkSearchforotherURLs", collectionOpen);
    check("NetworkSharemyURLs", false);
    set("NetworkURLSharingProperties", collectionOpen);
    set("SaveToIDiscMenu", local != nullptr);
    check("WindowDownloader", IsWindowVisible(8));
    check("WindowDropbox", IsWindowVisible(9));
    check("WindowMonitor", IsWindowVisible(1));
    check("WindowWorkplace", collectionOpen);
    check("OpenImagePreviewWindow", IsWindowVisible(3));
    set("URLAdd", collectionOpen);
    // All five URL commands act on the selection in the default workplace, so they share one
    // enabled state.
    for (const char* name : {"URLDiscover", "URLDownload", "URLEdit", "URLMassload", "URLOpen"}) {
        set(name, urlSelected);
    }
    set("FileSave", localStore && localStore->IsDirty());
    set("FileSaveAs", local != nullptr);
    set("CleanWorkplaceMenu", local != nullptr);
}
