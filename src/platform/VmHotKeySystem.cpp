/*
 * Holds the process-wide hot key system in a slot whose default is the X11 system, built on first
 * use; Current and Replace forward to that slot.
 */
#include "platform/VmHotKeySystem.h"

#include "platform/VmServiceSlot.h"
#include "platform/VmX11HotKey.h"

namespace {

VmServiceSlot<VmHotKeySystem>& hotKeySystemSlot() {
    static VmX11HotKeySystem x11;
    static VmServiceSlot<VmHotKeySystem> slot(x11);
    return slot;
}

} // namespace

VmGlobalHotKey::~VmGlobalHotKey() = default;
VmHotKeySystem::~VmHotKeySystem() = default;

VmHotKeySystem& VmHotKeySystem::Current() {
    return hotKeySystemSlot().Current();
}

VmHotKeySystem* VmHotKeySystem::Replace(VmHotKeySystem* replacement) {
    return hotKeySystemSlot().Replace(replacement);
}
