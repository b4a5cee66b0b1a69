/*
 * Keeps the current quick-capture host in a service slot that falls back to a base host which
 * offers no collection and takes nothing.
 */
#include "app/VmQuickCaptureHost.h"

#include "platform/VmServiceSlot.h"

namespace {
VmQuickCaptureHost theNoHost;
VmServiceSlot<VmQuickCaptureHost> theQuickCaptureHostSlot(theNoHost);
} // namespace

VmQuickCaptureHost::~VmQuickCaptureHost() = default;

VmQuickCaptureHost& VmQuickCaptureHost::Current() {
    return theQuickCaptureHostSlot.Current();
}

VmQuickCaptureHost* VmQuickCaptureHost::Replace(VmQuickCaptureHost* replacement) {
    return theQuickCaptureHostSlot.Replace(replacement);
}
