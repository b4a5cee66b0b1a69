#include "netdisk/VmInternetTVRHost.h"

#include "model/VmUrlManager.h"
#include "platform/VmServiceSlot.h"

namespace {

VmInternetTVRHost theStandAloneHost;
VmServiceSlot<VmInternetTVRHost> theSlot(theStandAloneHost);

} // namespace

VmInternetTVRHost::~VmInternetTVRHost() = default;

bool VmInternetTVRHost::LoadCollection(std::unique_ptr<VmUrlManager> store) {
    Q_UNUSED(store);
    return false;
}

QString VmInternetTVRHost::MakerServer() {
    return QStringLiteral("http://www.velmorat.com");
}

VmInternetTVRHost& VmInternetTVRHost::Current() {
    return theSlot.Current();
}

VmInternetTVRHost* VmInternetTVRHost::Replace(VmInternetTVRHost* replacement) {
    return theSlot.Replace(replacement);
}
