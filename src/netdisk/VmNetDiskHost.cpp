#include "netdisk/VmNetDiskHost.h"

#include "model/VmUrlManager.h"

namespace {

VmNetDiskHost* theHost = nullptr;

} // namespace

VmNetDiskHost::~VmNetDiskHost() = default;

bool VmNetDiskHost::ReplaceCollection(std::unique_ptr<VmUrlManager> store, quint64 stamp) {
    Q_UNUSED(store);
    Q_UNUSED(stamp);
    return false;
}

VmNetDiskHost& VmNetDiskHost::Current() {
    static VmNetDiskHost standAlone;
    return theHost ? *theHost : standAlone;
}

VmNetDiskHost* VmNetDiskHost::Replace(VmNetDiskHost* replacement) {
    VmNetDiskHost* previous = theHost;
    theHost = replacement;
    return previous;
}
