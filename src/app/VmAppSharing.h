#pragma once

class App;

// Local-network sharing in the program: the sharing subsystem reaches the application object (its sharing
// manager, window kinds, local collection and list of remote collection windows), the shares and chat
// windows are registered by class name, and collection windows join the group, listen for their peer's
// texts and read them through the sharing manager.
namespace VmAppSharing {

// Called once at start, after VmAppDownloads::Install and before the event loop runs.
void Install(App& app);

} // namespace VmAppSharing
