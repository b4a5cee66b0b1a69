/*
 * Finds and creates the App's windows and the managers they share. The registry's front-to-back
 * window list is the source for finding the local workplace and for the visibility checks. The
 * default workplace is kept as a stored window, created on demand through a settable factory.
 * Other windows open by class name through accessors registered in advance, and changes to the
 * current document reference schedule a menu update.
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

using namespace VmAppDetail;

// ---------------------------------------------------------------------------------------------------------
// Hub

QList<QWidget*> App::Windows() const {
    // The list runs front to back, so the search below returns the frontmost local workplace when
    // several are open.
    return VmWindowRegistry::Instance().WindowsFrontToBack();
}

VmWorkplace* App::GetLocalWorkplace() const {
    for (QWidget* window : Windows()) {
        // dynamic_cast skips windows that are not workplaces, and IsLocalWorkplace skips remote
        // ones.
        auto* workplace = dynamic_cast<VmWorkplace*>(window);
        if (workplace && workplace->IsLocalWorkplace()) {
            return workplace;
        }
    }
    return nullptr;
}

VmUrlManager* App::GetLocalURLManager() const {
    VmWorkplace* workplace = GetLocalWorkplace();
    return workplace ? workplace->GetURLManager() : nullptr;
}

VmDownloadManager* App::GetDownloadManager() {
    if (!myDownloadManager) {
        // This only reports the missing manager; null is still returned, so callers must check it,
        // as NetworkSharemyURLs_Action does.
        TraceWindow::Instance()->ShowError(TraceWindow::NoMemoryReason(), QStringLiteral("Location A/GDM"));
    }
    return myDownloadManager;
}

VmURLSharing* App::GetSharingManager() {
    if (!mySharingManager) {
        TraceWindow::Instance()->ShowError(TraceWindow::NoMemoryReason(), QStringLiteral("Location A/GSM"));
    }
    return mySharingManager;
}

VmPreferences* App::GetPreferences() {
    if (!myPreferences) {
        TraceWindow::Instance()->ShowError(TraceWindow::NoMemoryReason(), QStringLiteral("Location A/GP"));
    }
    // Returns the raw pointer; the App keeps ownership of the preferences.
    return myPreferences.get();
}

void App::SetCurrentOpenFI(const std::optional<QFileInfo>& file) {
    myCurrentOpenFI = file;
    ScheduleMenuUpdate();
}

void App::CleanLocalFileReference() {
    SetCurrentOpenFI(std::nullopt);
}

void App::AddRemoteWorkplace(VmWorkplace* workplace) {
    // Duplicates are not checked, and removeAll below drops every copy.
    myRemoteWorkplaces.append(workplace);
    // A remote window deletes itself when it closes; the list must not keep it after that.
    if (QWidget* window = workplace->Window()) {
        // The connection uses App as its context, so it ends when App is destroyed.
        connect(window, &QObject::destroyed, this,
                [this, workplace] { myRemoteWorkplaces.removeAll(workplace); });
    }
}

bool App::IsWindowVisible(int kind) const {
    const QList<QWidget*> windows = Windows();
    // An unknown kind shows a message only when some window exists, so a check made before any
    // window opens stays silent; the result is false either way.
    if (KindClassName(kind).isEmpty()) {
        if (!windows.isEmpty()) {
            ShowMessage(QStringLiteral("Soory, winID ") + QString::number(kind) +
                        QStringLiteral("not known"));
        }
        return false;
    }
    // Example: kind 8 matches a widget that inherits DownloaderWindow or whose object name is
    // DownloaderWindow.
    for (QWidget* window : windows) {
        if (IsOfKind(window, kind)) {
            return true;
        }
    }
    return false;
}

VmWorkplace* App::ExistingDefaultWorkplace() const {
    // Null when no default window is held or the held window is not a VmWorkplace; it never
    // creates a window, which Event_EnableMenuItems relies on.
    return myDefaultWorkplace ? dynamic_cast<VmWorkplace*>(myDefaultWorkplace.data()) : nullptr;
}

VmWorkplace* App::DefaultWorkplace() {
    if (VmWorkplace* existing = ExistingDefaultWorkplace()) {
        return existing;
    }
    // Without a factory, a VmInterimWorkplace is used.
    VmWorkplace* workplace = myWorkplaceFactory ? myWorkplaceFactory() : new VmInterimWorkplace;
    myDefaultWorkplace = workplace->Window();
    // The program goes on without its collection window, and the next one shows a new collection: it must not
    // take the closed one's document for its own, or its first Save would write over that document. The
    // document stays the one the next start reopens.
    connect(workplace->Window(), &QObject::destroyed, this, [this] {
        // Deferred to a later pass of the event loop, so the search runs after the destruction has
        // finished; once quitting reaches Ending, the reference is left alone.
        QTimer::singleShot(0, this, [this] {
            // If another local workplace is still open, it keeps the reference.
            if (myQuitState < QuitState::Ending && !GetLocalWorkplace()) {
                CleanLocalFileReference();
            }
        });
    });
    workplace->Window()->show();
    // Event_Open is run after opening through RunAfterOpen, and the guarded pointer skips it if
    // the window is already gone by then.
    RunAfterOpen([window = QPointer<QWidget>(workplace->Window())] {
        if (auto* opened = dynamic_cast<VmWorkplace*>(window.data())) {
            opened->Event_Open();
        }
    });
    ScheduleMenuUpdate();
    return workplace;
}

void App::SetWorkplaceFactory(std::function<VmWorkplace*()> factory) {
    myWorkplaceFactory = std::move(factory);
}

void App::RegisterWindow(const QString& className, std::function<QWidget*()> accessor) {
    // insert replaces any accessor already registered under the same name.
    myWindowAccessors.insert(className, std::move(accessor));
}

QWidget* App::ShowWindow(const QString& className) {
    // An unknown name gives an empty std::function, so nothing is shown and null is returned; a
    // registered accessor may also return null.
    const auto accessor = myWindowAccessors.value(className);
    QWidget* window = accessor ? accessor() : nullptr;
    if (window) {
        window->show();
        window->raise();
        window->activateWindow();
    }
    return window;
}

void App::SetBugReportForm(std::function<void(const QString&, const QString&)> form) {
    myBugReportForm = std::move(form);
}
