#include "help/VmHelpHost.h"

#include "platform/VmServiceSlot.h"

namespace {

VmHelpHost theStandAloneHost;
VmServiceSlot<VmHelpHost> theSlot(theStandAloneHost);

} // namespace

VmHelpHost::~VmHelpHost() = default;

QString VmHelpHost::MakerServer() {
    return QStringLiteral("http://www.velmorat.com");
}

VmHelpHost& VmHelpHost::Current() {
    return theSlot.Current();
}

VmHelpHost* VmHelpHost::Replace(VmHelpHost* replacement) {
    return theSlot.Replace(replacement);
}
