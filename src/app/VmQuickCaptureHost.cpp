#include "app/VmQuickCaptureHost.h"

#include "platform/VmServiceSlot.h"

namespace {
VmQuickCaptureHost theNoHost;
VmServiceSlot<VmQuickCaptureHost> theSlot(theNoHost);
} // namespace

VmQuickCaptureHost::~VmQuickCaptureHost() = default;

VmQuickCaptureHost& VmQuickCaptureHost::Current() {
    return theSlot.Current();
}

VmQuickCaptureHost* VmQuickCaptureHost::Replace(VmQuickCaptureHost* replacement) {
    return theSlot.Replace(replacement);
}
