#pragma once

class App;

// Puts every subsystem in place in the application, as the program starts: the collection window (its
// factory, its editors and the default window), then quick capture, downloads, sharing, help, media and the
// network disk, each with its hosts and its windows registered with the hub. Tests that want the program as a
// whole call it too.
void VmInstallSubsystems(App& app);
