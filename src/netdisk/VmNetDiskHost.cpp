/*
 * Keeps the installed network disk host, falling back to a stand-alone one whose calls do nothing
 * and report failure.
 */
#include "netdisk/VmNetDiskHost.h"

#include "model/VmUrlManager.h"

namespace {

VmNetDiskHost* theNetDiskHost = nullptr;

} // namespace

VmNetDiskHost::~VmNetDiskHost() = default;

bool VmNetDiskHost::ReplaceCollection(std::unique_ptr<VmUrlManager> store, quint64 stamp) {
    Q_UNUSED(store);
    Q_UNUSED(stamp);
    return false;
}

VmNetDiskHost& VmNetDiskHost::Current() {
    // Built on first use; serves whenever no host is installed.
    static VmNetDiskHost standAlone;
    return theNetDiskHost ? *theNetDiskHost : standAlone;
}

VmNetDiskHost* VmNetDiskHost::Replace(VmNetDiskHost* replacement) {
    VmNetDiskHost* previous = theNetDiskHost;
    theNetDiskHost = replacement;
    return previous;
}
