#include "collection_window/VmWorkplaceHost.h"

#include "platform/VmServiceSlot.h"

namespace {
VmWorkplaceHost theStandAloneHost;
VmServiceSlot<VmWorkplaceHost> theSlot(theStandAloneHost);
} // namespace

VmWorkplaceHost::~VmWorkplaceHost() = default;

VmWorkplaceHost& VmWorkplaceHost::Current() {
    return theSlot.Current();
}

VmWorkplaceHost* VmWorkplaceHost::Replace(VmWorkplaceHost* replacement) {
    return theSlot.Replace(replacement);
}
