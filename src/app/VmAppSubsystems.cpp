/*
 * Runs each subsystem's installer against the application in a fixed order, starting with the
 * collection window's factory and editors, which are in place before the default view is made.
 */
#include "app/VmAppSubsystems.h"

#include "app/App.h"
#include "app/VmAppDownloads.h"
#include "app/VmAppHelp.h"
#include "app/VmAppMedia.h"
#include "app/VmAppNetDisk.h"
#include "app/VmAppQuickCapture.h"
#include "app/VmAppSharing.h"
#include "collection_window/VmWorkplaceServices.h"
#include "collection_window/WorkplaceWindow.h"

void VmInstallSubsystems(App& app) {
    app.SetWorkplaceFactory([] { return new WorkplaceWindow; });
    VmInstallWorkplaceEditors();
    app.MakeDefaultView();
    VmAppQuickCapture::Install(app);
    VmAppDownloads::Install(app);
    // Runs after downloads because sharing wraps whichever workplace host and services are current
    // when it installs.
    VmAppSharing::Install(app);
    VmAppHelp::Install(app);
    VmAppMedia::Install(app);
    VmAppNetDisk::Install(app);
}
