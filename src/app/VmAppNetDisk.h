#pragma once

class App;

// The network disk in the program: its host reaches the application's current document, the local
// collection window and the application log; its two windows are registered by class name.
namespace VmAppNetDisk {

// Called once at start, before the event loop runs.
void Install(App& app);

} // namespace VmAppNetDisk
