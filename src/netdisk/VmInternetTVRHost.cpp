/*
 * Holds the host the public collections window uses: a stand-alone one that loads nothing, unless
 * a replacement is installed in the service slot.
 */
#include "netdisk/VmInternetTVRHost.h"

#include "model/VmUrlManager.h"
#include "platform/VmServiceSlot.h"

namespace {

VmInternetTVRHost theStandAloneInternetTVRHost;
VmServiceSlot<VmInternetTVRHost> theInternetTVRHostSlot(theStandAloneInternetTVRHost);

} // namespace

VmInternetTVRHost::~VmInternetTVRHost() = default;

bool VmInternetTVRHost::LoadCollection(std::unique_ptr<VmUrlManager> store) {
    // The stand-alone host drops the store and reports that no collection was replaced.
    Q_UNUSED(store);
    return false;
}

QString VmInternetTVRHost::MakerServer() {
    return QStringLiteral("http://www.velmorat.com");
}

VmInternetTVRHost& VmInternetTVRHost::Current() {
    return theInternetTVRHostSlot.Current();
}

VmInternetTVRHost* VmInternetTVRHost::Replace(VmInternetTVRHost* replacement) {
    return theInternetTVRHostSlot.Replace(replacement);
}
