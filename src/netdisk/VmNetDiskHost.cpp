#include "netdisk/VmNetDiskHost.h"

namespace {

VmNetDiskHost* theHost = nullptr;

} // namespace

VmNetDiskHost::~VmNetDiskHost() = default;

VmNetDiskHost& VmNetDiskHost::Current() {
    static VmNetDiskHost standAlone;
    return theHost ? *theHost : standAlone;
}

VmNetDiskHost* VmNetDiskHost::Replace(VmNetDiskHost* replacement) {
    VmNetDiskHost* previous = theHost;
    theHost = replacement;
    return previous;
}
