#include "netdisk/VmInternetTVRHost.h"

#include "platform/VmServiceSlot.h"

namespace {

VmInternetTVRHost theStandAloneHost;
VmServiceSlot<VmInternetTVRHost> theSlot(theStandAloneHost);

} // namespace

VmInternetTVRHost::~VmInternetTVRHost() = default;

QString VmInternetTVRHost::MakerServer() {
    return QStringLiteral("http://www.velmorat.com");
}

VmInternetTVRHost& VmInternetTVRHost::Current() {
    return theSlot.Current();
}

VmInternetTVRHost* VmInternetTVRHost::Replace(VmInternetTVRHost* replacement) {
    return theSlot.Replace(replacement);
}
