#include "app/VmQuickCaptureHost.h"

namespace {
VmQuickCaptureHost* theHost = nullptr;
}

VmQuickCaptureHost::~VmQuickCaptureHost() = default;

VmQuickCaptureHost* VmQuickCaptureHost::Registered() {
    return theHost;
}

VmQuickCaptureHost* VmQuickCaptureHost::Register(VmQuickCaptureHost* host) {
    VmQuickCaptureHost* previous = theHost;
    theHost = host;
    return previous;
}
