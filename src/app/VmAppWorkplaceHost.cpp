/*
 * Answers the collection windows' hub questions from the application object, and most of them
 * answer false, null or no file while no application exists. The constructor installs this object
 * as the current hub and keeps the one it displaced. The destructor restores that one.
 */
#include "app/VmAppWorkplaceHost.h"

#include "app/App.h"
#include "collection_window/VmWorkplace.h"
#include "collection_window/WorkplaceWindow.h"

VmAppWorkplaceHost::VmAppWorkplaceHost()
    : myPrevious(VmWorkplaceHost::Replace(this)) {}

VmAppWorkplaceHost::~VmAppWorkplaceHost() {
    // A replacement installed later and still in place stays.
    if (&VmWorkplaceHost::Current() == this)
        VmWorkplaceHost::Replace(myPrevious);
}

bool VmAppWorkplaceHost::IsAboutToQuit() {
    return App::Instance() && App::Instance()->IsAboutToQuit();
}

VmPreferences* VmAppWorkplaceHost::GetPreferences() {
    return App::Instance() ? App::Instance()->GetPreferences() : nullptr;
}

std::optional<QFileInfo> VmAppWorkplaceHost::GetOpenFI() {
    return App::Instance() ? App::Instance()->GetOpenFI() : std::nullopt;
}

bool VmAppWorkplaceHost::DoSaveFile() {
    return App::Instance() && App::Instance()->DoSaveFile();
}

void VmAppWorkplaceHost::CloseSharingWindows() {
    // The shares window first, then the chat window.
    for (const char* kind : {"SharesWindow", "ChatWindow"}) {
        // Each kind is matched by QObject class name through inherits, so subclasses close too,
        // and hidden windows are left alone.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window->inherits(kind))
                window->close();
        }
    }
}

WorkplaceWindow* VmAppWorkplaceHost::DefaultWorkplace() {
    if (!App::Instance())
        return nullptr;
    VmWorkplace* workplace = App::Instance()->DefaultWorkplace();
    // qobject_cast gives null when the workplace's window is not a WorkplaceWindow.
    return workplace ? qobject_cast<WorkplaceWindow*>(workplace->Window()) : nullptr;
}

WorkplaceWindow* VmAppWorkplaceHost::LocalWorkplace() {
    App* app = App::Instance();
    // Without an application this falls back to the base hub's own answer rather than returning
    // null.
    if (!app)
        return VmWorkplaceHost::LocalWorkplace();
    VmWorkplace* local = app->GetLocalWorkplace();
    return local ? qobject_cast<WorkplaceWindow*>(local->Window()) : nullptr;
}
