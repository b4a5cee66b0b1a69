#pragma once

#include <QString>

class WorkplaceWindow;

// How collection windows meet the sharing manager, for whoever installs the collection window's services
// (the application, the headless node): a local window joins the group, a remote window listens for its
// peer's texts through its notification control "ActionDispatcher" and reads them with FillDataForIP.
namespace VmSharingLinks {

void JoinGroup();
// The local window closes: sharing stops unless another local collection window is left to hand out.
void StopSharing(WorkplaceWindow* closing);
// Places the window's notification control and registers it under "kAction_URLDataAvailable"; the control
// hands each notification to the window's HandleCMAction.
void AddForwarder(WorkplaceWindow* window);
void RemoveForwarder(WorkplaceWindow* window);
void FillDataForIP(const QString& address, QByteArray& urls, QByteArray& categories);

} // namespace VmSharingLinks
