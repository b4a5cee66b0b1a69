#include "collection_window/VmWorkplaceHost.h"

#include "collection_window/WorkplaceWindow.h"
#include "platform/VmServiceSlot.h"
#include "platform/VmWindowRegistry.h"

namespace {
VmWorkplaceHost theStandAlone;
VmServiceSlot<VmWorkplaceHost> theSlot(theStandAlone);
} // namespace

VmWorkplaceHost::~VmWorkplaceHost() = default;

WorkplaceWindow* VmWorkplaceHost::LocalWorkplace() {
    const QList<QWidget*> windows = VmWindowRegistry::Instance().WindowsFrontToBack();
    for (auto window = windows.rbegin(); window != windows.rend(); ++window) {
        auto* workplace = qobject_cast<WorkplaceWindow*>(*window);
        if (workplace && workplace->IsLocalWorkplace() && !workplace->isHidden())
            return workplace;
    }
    return nullptr;
}

VmWorkplaceHost& VmWorkplaceHost::Current() {
    return theSlot.Current();
}

VmWorkplaceHost* VmWorkplaceHost::Replace(VmWorkplaceHost* replacement) {
    return theSlot.Replace(replacement);
}
