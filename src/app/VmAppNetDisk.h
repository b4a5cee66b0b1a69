#pragma once

#include <QtGlobal>

#include <memory>
#include <optional>

class App;
class VmUrlManager;

// The network disk in the program: its host reaches the application's current document, the local
// collection window and the application log; its two windows are registered by class name.
namespace VmAppNetDisk {

// Called once at start, before the event loop runs.
void Install(App& app);

// Puts a collection read from the network (the disk, the public collections) in place of the local one,
// showing the default collection window when none is open. The usual question about unsaved changes comes
// first, unless the local collection is still the one that was prepared (and asked about) at `prepared` and
// has not changed since. Afterwards the collection belongs to no file, the window shows its first Smart
// Group, and the last opened file stays as it was. False, changing nothing, when the user cancelled.
bool TakeCollection(std::unique_ptr<VmUrlManager> store, std::optional<quint64> prepared);

} // namespace VmAppNetDisk
