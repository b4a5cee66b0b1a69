#include "platform/VmUrlOpener.h"

#include "platform/VmServiceSlot.h"

#include <QDesktopServices>

namespace {

class VmDesktopUrlOpener final : public VmUrlOpener {
public:
    bool Open(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

VmServiceSlot<VmUrlOpener>& mySlot() {
    static VmDesktopUrlOpener desktop;
    static VmServiceSlot<VmUrlOpener> slot(desktop);
    return slot;
}

} // namespace

VmUrlOpener::~VmUrlOpener() = default;

VmUrlOpener& VmUrlOpener::Current() {
    return mySlot().Current();
}

VmUrlOpener* VmUrlOpener::Replace(VmUrlOpener* replacement) {
    return mySlot().Replace(replacement);
}
