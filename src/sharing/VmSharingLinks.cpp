/*
 * Connects collection windows to the sharing manager that VmSharingHost::Current() supplies; each
 * function does nothing when there is none, except FillDataForIP, which then clears both texts. A
 * remote window gets one child PureActionDelegate named "ActionDispatcher", which is found again
 * by that name and registered with the manager under "kAction_URLDataAvailable".
 */
#include "sharing/VmSharingLinks.h"

#include "collection_window/WorkplaceWindow.h"
#include "sharing/ActionDelegate.h"
#include "sharing/VmSharingHost.h"
#include "sharing/VmSharingManager.h"

#include <QApplication>

#include <algorithm>

namespace {

const QString kDataAvailable = QStringLiteral("kAction_URLDataAvailable");
const QString kDispatcherName = QStringLiteral("ActionDispatcher");

// Only a direct child with this name counts; a null window gives null, so RemoveForwarder needs no
// check of its own.
PureActionDelegate* DispatcherOf(WorkplaceWindow* window) {
    return window ? window->findChild<PureActionDelegate*>(kDispatcherName, Qt::FindDirectChildrenOnly)
                  : nullptr;
}

} // namespace

void VmSharingLinks::JoinGroup() {
    if (VmURLSharing* manager = VmSharingHost::Current().GetSharingManager())
        manager->JoinGroup();
}

void VmSharingLinks::StopSharing(WorkplaceWindow* closing) {
    VmURLSharing* manager = VmSharingHost::Current().GetSharingManager();
    if (!manager || !manager->IsSharing())
        return;
    const QWidgetList windows = QApplication::topLevelWidgets();
    // The closing window is skipped by pointer, because it may still be visible while it closes.
    const bool localLeft = std::any_of(windows.cbegin(), windows.cend(), [closing](QWidget* window) {
        const auto* workplace = qobject_cast<WorkplaceWindow*>(window);
        return workplace && workplace != closing && workplace->IsLocalWorkplace() && workplace->isVisible();
    });
    if (!localLeft)
        manager->StopSharing();
}

void VmSharingLinks::AddForwarder(WorkplaceWindow* window) {
    VmURLSharing* manager = VmSharingHost::Current().GetSharingManager();
    if (!window || !manager)
        return;
    PureActionDelegate* dispatcher = DispatcherOf(window);
    // Reusing the child keeps a repeated call from making a second control and a second connection
    // to HandleCMAction; the manager ignores a delegate it already holds.
    if (!dispatcher) {
        // The window owns the control, so it is deleted with the window, and the manager then
        // skips it as gone.
        dispatcher = new PureActionDelegate(window);
        dispatcher->setObjectName(kDispatcherName);
        QObject::connect(dispatcher, &PureActionDelegate::ForwardAction, window,
                         &WorkplaceWindow::HandleCMAction);
    }
    manager->AddForwarder(kDataAvailable, dispatcher);
}

void VmSharingLinks::RemoveForwarder(WorkplaceWindow* window) {
    VmURLSharing* manager = VmSharingHost::Current().GetSharingManager();
    if (PureActionDelegate* dispatcher = DispatcherOf(window); dispatcher && manager)
        manager->RemoveForwarder(kDataAvailable, dispatcher);
}

void VmSharingLinks::FillDataForIP(const QString& address, QByteArray& urls, QByteArray& categories) {
    if (VmURLSharing* manager = VmSharingHost::Current().GetSharingManager()) {
        manager->FillDataForIP(address, urls, categories);
    } else {
        // Without a manager the caller gets the same empty pair as when no texts wait.
        urls.clear();
        categories.clear();
    }
}
