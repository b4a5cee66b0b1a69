/*
 * Links the sharing code to the application's windows. The current host sits in a replaceable
 * service slot with a file-level default. Its methods look up the local workplace's collection,
 * the chat window or the top-level collection windows afresh on each call. The sharing manager is
 * held through a QPointer, so GetSharingManager yields null once that object is destroyed.
 */
#include "sharing/VmSharingHost.h"

#include "collection_window/VmWorkplaceServices.h"
#include "collection_window/WorkplaceWindow.h"
#include "platform/VmServiceSlot.h"
#include "sharing/ChatWindow.h"
#include "sharing/VmSharingManager.h"

#include <QApplication>
#include <QPointer>

namespace {
VmSharingHost theDefault;
VmServiceSlot<VmSharingHost> theSharingHostSlot(theDefault);
QPointer<VmURLSharing> theManager;
} // namespace

VmSharingHost::~VmSharingHost() = default;

VmURLSharing* VmSharingHost::GetSharingManager() {
    return theManager;
}

void VmSharingHost::SetDefaultManager(VmURLSharing* manager) {
    theManager = manager;
}

// Any WorkplaceWindow among the top-level widgets counts, local or remote.
bool VmSharingHost::IsCollectionWindowOpen() {
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(),
                       [](QWidget* window) { return qobject_cast<WorkplaceWindow*>(window) != nullptr; });
}

VmUrlManager* VmSharingHost::LocalCollection() {
    WorkplaceWindow* local = VmWorkplaceServices::Current().LocalWorkplace();
    return local ? local->GetURLManager() : nullptr;
}

// When no chat window is open, nothing is added and false tells the caller.
bool VmSharingHost::AddChatMessage(const QString& entry) {
    ChatWindow* chat = ChatWindow::Existing();
    if (!chat)
        return false;
    chat->AddNewMessage(entry);
    return true;
}

// The window has no parent, so it is top-level, where ShowTransferState finds it by its site name
// while it still waits for the peer's collection.
void VmSharingHost::OpenRemoteCollection(const QString& address) {
    auto* window = new WorkplaceWindow(nullptr, address);
    window->show();
    window->Event_Open();
}

void VmSharingHost::ShowTransferState(const QString& address, bool failed) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* remote = qobject_cast<WorkplaceWindow*>(window);
        // Only the windows still waiting for the peer's collection are told; one that shows it already was
        // not the one that asked.
        if (remote && !remote->IsLocalWorkplace() && remote->RemoteSiteName() == address &&
            !remote->ShowsPeerCollection())
            remote->SetRemoteState(failed ? WorkplaceWindow::RemoteState::Unavailable
                                          : WorkplaceWindow::RemoteState::Loading);
    }
}

VmSharingHost& VmSharingHost::Current() {
    return theSharingHostSlot.Current();
}

VmSharingHost* VmSharingHost::Replace(VmSharingHost* replacement) {
    return theSharingHostSlot.Replace(replacement);
}
