/*
 * Handles the App's preference-side steps: it runs the hot-key switch when one is set, passes the
 * stored default share name to the sharing manager, and builds the preferences window on first
 * request.
 */
#include "app/App.h"

#include "app/AppDetail.h"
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
#include "core/VmPrefKeys.h"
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
#include "sharing/VmSharingManager.h"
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
// Preferences and the hot key

void App::SwitchHotKeyState() {
    // An unset switch leaves the hot-key state as it was; calling an empty std::function would
    // throw.
    if (myHotKeySwitch) {
        myHotKeySwitch();
    }
}

void App::ApplyShareName() {
    // Either service may be missing after a failed start, and then the share name is left
    // untouched.
    if (mySharingManager && myPreferences) {
        mySharingManager->SetShareName(myPreferences->GetProperty(VmPrefKey::kDefaultShareName).ToText());
    }
}

PrefsWindow* App::GetPrefsWindow() {
    // Made once and reused, so every caller gets the same window.
    if (!myPrefsWindow) {
        myPrefsWindow = new PrefsWindow;
    }
    return myPrefsWindow;
}
