#include "platform/VmHotKeySystem.h"

#include "platform/VmServiceSlot.h"
#include "platform/VmX11HotKey.h"

namespace {

VmServiceSlot<VmHotKeySystem>& mySlot() {
    static VmX11HotKeySystem x11;
    static VmServiceSlot<VmHotKeySystem> slot(x11);
    return slot;
}

} // namespace

VmGlobalHotKey::~VmGlobalHotKey() = default;
VmHotKeySystem::~VmHotKeySystem() = default;

VmHotKeySystem& VmHotKeySystem::Current() {
    return mySlot().Current();
}

VmHotKeySystem* VmHotKeySystem::Replace(VmHotKeySystem* replacement) {
    return mySlot().Replace(replacement);
}
