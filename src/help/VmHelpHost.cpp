/*
 * Keeps the help host in a replaceable slot that starts on a built-in stand-alone host; Current
 * and Replace both go through that slot.
 */
#include "help/VmHelpHost.h"

#include "platform/VmServiceSlot.h"

namespace {

VmHelpHost theStandAloneHelpHost;
VmServiceSlot<VmHelpHost> theHelpHostSlot(theStandAloneHelpHost);

} // namespace

VmHelpHost::~VmHelpHost() = default;

QString VmHelpHost::MakerServer() {
    return QStringLiteral("http://www.velmorat.com");
}

VmHelpHost& VmHelpHost::Current() {
    return theHelpHostSlot.Current();
}

VmHelpHost* VmHelpHost::Replace(VmHelpHost* replacement) {
    return theHelpHostSlot.Replace(replacement);
}
