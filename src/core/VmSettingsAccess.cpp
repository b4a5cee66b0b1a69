#include "core/VmSettingsAccess.h"

namespace {
VmSettingsAccess*& myRegistered() {
    static VmSettingsAccess* registered = nullptr;
    return registered;
}
} // namespace

VmSettingsAccess::~VmSettingsAccess() = default;

VmSettingsAccess* VmSettingsAccess::Registered() {
    return myRegistered();
}

VmSettingsAccess* VmSettingsAccess::Register(VmSettingsAccess* access) {
    VmSettingsAccess* previous = myRegistered();
    myRegistered() = access;
    return previous;
}
