/*
 * Carries out the App's menu items, each of which returns false. URL commands bring the default
 * workplace window forward, creating it if needed, and pass the menu text to it as a context-menu
 * action. Window items go through ShowWindow by class name, which does nothing for a name that was
 * never registered. File items lead to DoSaveFile, DoLoadFile, SaveTo and NewCollection. Handlers
 * that change state the menu shows call ScheduleMenuUpdate so the enabling follows.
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

using namespace VmAppDetail;

// ---------------------------------------------------------------------------------------------------------
// Menu handlers

bool App::URLCommand(const QString& action) {
    // DefaultWorkplace creates and shows the window if there is none, so a URL command always has
    // a window to act on.
    VmWorkplace* workplace = DefaultWorkplace();
    QWidget* window = workplace->Window();
    window->show();
    window->raise();
    window->activateWindow();
    // The string is passed on unchanged; it is all the workplace gets to tell which command ran,
    // and the handlers below differ only in it.
    workplace->HandleCMAction(action);
    return false;
}

bool App::WindowWorkplace_Action() {
    QWidget* window = DefaultWorkplace()->Window();
    window->show();
    window->raise();
    window->activateWindow();
    return false;
}

bool App::WindowDropbox_Action() {
    DropWindow* drop = DropWindow::Instance();
    drop->show();
    drop->raise();
    // The drop window's check mark depends on whether it is visible, so the menu is refreshed
    // here; the ShowWindow handlers do not do this.
    ScheduleMenuUpdate();
    return false;
}

bool App::WindowDownloader_Action() {
    ShowWindow(QStringLiteral("DownloaderWindow"));
    return false;
}

bool App::AboutMenu_Action() {
    ShowWindow(QStringLiteral("AboutWindow"));
    return false;
}

bool App::URLAdd_Action() {
    return URLCommand(QStringLiteral("New URL..."));
}

bool App::URLOpen_Action() {
    return URLCommand(QStringLiteral("Open (e.g. in Browser)"));
}

bool App::URLDownload_Action() {
    return URLCommand(QStringLiteral("Copy to Download Manager"));
}

bool App::URLDiscover_Action() {
    return URLCommand(QStringLiteral("Discover..."));
}

bool App::URLEdit_Action() {
    return URLCommand(QStringLiteral("URL Properties..."));
}

bool App::HelpAssitent_Action() {
    ShowWindow(QStringLiteral("AssistWindow"));
    return false;
}

bool App::URLMassload_Action() {
    return URLCommand(QStringLiteral("Create Multiload URL..."));
}

bool App::WindowMonitor_Action() {
    ShowWindow(QStringLiteral("DLMonitorWindow"));
    return false;
}

bool App::FileSave_Action() {
    // The result is not used: a cancelled dialog and a failed save both just leave the current
    // document as it was.
    DoSaveFile();
    return false;
}

bool App::FileOpen_Action() {
    // Without a file, DoLoadFile first calls SaveIfDirty and then asks for the file in an open
    // dialog.
    DoLoadFile(std::nullopt);
    return false;
}

bool App::HelpPreferences_Action() {
    PrefsWindow* preferences = GetPrefsWindow();
    preferences->show();
    preferences->raise();
    preferences->activateWindow();
    return false;
}

bool App::FileSaveAs_Action() {
    // The current document's full path: the dialog starts in its folder with its name filled in.
    const QString proposed =
        myCurrentOpenFI ? myCurrentOpenFI->absoluteFilePath() : QStringLiteral("MyURLs.tvr");
    const std::optional<QString> chosen = VmFileDialogs::Current().SaveFile(
        nullptr, proposed, FileTypes::DialogFilter(QStringLiteral("application/Tovrin")));
    if (chosen) {
        // An accepted name gets the suffix if it lacks it, and a cancelled dialog saves nothing.
        // IsDirty is not checked, so even an unchanged collection is written.
        SaveTo(QFileInfo(WithTovrinSuffix(*chosen)));
    }
    return false;
}

bool App::FileQuit_Action() {
    // Left to the menu's Quit request, which follows and goes Quit's one way.
    return false;
}

bool App::OpenImagePreviewWindow_Action() {
    ShowWindow(QStringLiteral("PreviewImageWindow"));
    return false;
}

bool App::ImportSafariBookmarks_Action() {
    // Without a local workplace the import is skipped without any message.
    if (VmUrlManager* store = GetLocalURLManager()) {
        store->ImportSafariBookmarks();
    }
    return false;
}

bool App::NetworkSharemyURLs_Action() {
    // The check mark shows the manager's state, so its opposite is the state asked for.
    if (VmURLSharing* sharing = GetSharingManager()) {
        // The name set in the preferences is the one announced; a withdraw names what was announced.
        if (!sharing->IsSharing())
            ApplyShareName();
        // IsSharing is read again after ApplyShareName, so the toggle starts from the state just
        // before the change.
        sharing->SetNewSharingState(!sharing->IsSharing());
    }
    ScheduleMenuUpdate();
    return false;
}

bool App::NetworkSearchforotherURLs_Action() {
    ShowWindow(QStringLiteral("SharesWindow"));
    return false;
}

bool App::NetworkChat_Action() {
    ShowWindow(QStringLiteral("ChatWindow"));
    return false;
}

bool App::LoggingShowLog_Action() {
    VmLogWindow* window = VmLogWindow::Instance();
    window->show();
    window->raise();
    return false;
}

bool App::LoggingEnableLogging_Action() {
    // If theLogManager is null, this menu item does nothing.
    if (theLogManager) {
        theLogManager->SetEnabled(!theLogManager->IsEnabled());
    }
    return false;
}

bool App::NetworkURLSharingProperties_Action() {
    PrefsWindow* preferences = GetPrefsWindow();
    preferences->hide();
    // The tab is chosen by its index, so reordering the tabs in PrefsWindow changes which one this
    // opens.
    preferences->findChild<QTabWidget*>(QStringLiteral("MainTabPanel"))->setCurrentIndex(4);
    preferences->show();
    preferences->raise();
    preferences->activateWindow();
    return false;
}

bool App::FileNew_Action() {
    // false gives an empty collection; FileNewDefaultMenu passes true to get the default content.
    return NewCollection(false);
}

bool App::HelpSystemSanity_Action() {
    ProfileWindow* window = ProfileWindow::Instance();
    window->show();
    window->raise();
    return false;
}

bool App::CleanWorkplaceMenu_Action() {
    if (VmWorkplace* local = GetLocalWorkplace()) {
        // Unlike NewCollection, myCurrentOpenFI is kept, so a later Save still goes to the same
        // document; with no local workplace nothing is reset.
        if (local->InitWorkplace(nullptr, QString(), false)) {
            local->UpdateAllViews();
        }
    }
    ScheduleMenuUpdate();
    return false;
}

void App::OpenMakerPage(const QString& path) {
    // MakerServer gives the base, and each caller here passes a path starting with '/'.
    VmUrlOpener::Current().Open(QUrl(MakerServer() + path));
}

bool App::InternetVelmoratWebsite_Action() {
    OpenMakerPage(QStringLiteral("/"));
    return false;
}

bool App::InternetVorlInfo_Action() {
    OpenMakerPage(QStringLiteral("/vorl_lan__EN.htm"));
    return false;
}

bool App::MenuOpenFromInternet_Action() {
    ShowWindow(QStringLiteral("InternetTVRWindow"));
    return false;
}

bool App::SaveToIDiscMenu_Action() {
    ShowWindow(QStringLiteral("SaveToIDiskWindow"));
    return false;
}

bool App::JoiniChatRoomMenue_Action() {
    // The fixed URL is opened through the platform's handler for its scheme.
    VmUrlOpener::Current().Open(QUrl(QStringLiteral("aim:gochat?roomname=TheVORLRoom")));
    return false;
}

bool App::LoadFromIDiskMenu_Action() {
    ShowWindow(QStringLiteral("LoadFromIDiskWindow"));
    return false;
}

bool App::ImportFolderMenu_Action() {
    // The import runs on the singleton window and is not followed by a menu update.
    ImportFolderWindow::Instance()->DoImportFolder();
    return false;
}

bool App::FileNewDefaultMenu_Action() {
    return NewCollection(true);
}

bool App::FunctionalOverviewMenu_Action() {
    ShowWindow(QStringLiteral("ENFunctionWindow"));
    return false;
}

bool App::kLHelpWebSupport_Action() {
    OpenMakerPage(QStringLiteral("/support/"));
    return false;
}

bool App::kLHelpFeedback_Action() {
    ShowWindow(QStringLiteral("SendFeedback"));
    return false;
}
