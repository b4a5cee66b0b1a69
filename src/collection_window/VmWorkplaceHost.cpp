/*
 * Holds the current workplace host in a process-wide slot that starts with a built-in host whose
 * hooks do nothing, and routes Current and Replace through that slot. The built-in LocalWorkplace
 * searches the window registry for a shown local collection window. The file also defines the
 * question asked before unsaved changes are lost.
 */
#include "collection_window/VmWorkplaceHost.h"

#include "collection_window/VmWorkplace.h"
#include "collection_window/WorkplaceWindow.h"
#include "core/VmTools.h"
#include "platform/VmServiceSlot.h"
#include "platform/VmWindowRegistry.h"

namespace {
VmWorkplaceHost theStandAloneWorkplaceHost;
VmServiceSlot<VmWorkplaceHost> theWorkplaceHostSlot(theStandAloneWorkplaceHost);
} // namespace

VmWorkplaceHost::~VmWorkplaceHost() = default;

WorkplaceWindow* VmWorkplaceHost::LocalWorkplace() {
    const QList<QWidget*> windows = VmWindowRegistry::Instance().WindowsFrontToBack();
    // Walks the front-to-back list in reverse, so the first match is the window that came to the
    // front longest ago; remote and hidden windows are skipped, and nullptr comes back when none
    // is left.
    for (auto window = windows.rbegin(); window != windows.rend(); ++window) {
        auto* workplace = qobject_cast<WorkplaceWindow*>(*window);
        if (workplace && workplace->IsLocalWorkplace() && !workplace->isHidden())
            return workplace;
    }
    return nullptr;
}

VmWorkplaceHost& VmWorkplaceHost::Current() {
    return theWorkplaceHostSlot.Current();
}

VmWorkplaceHost* VmWorkplaceHost::Replace(VmWorkplaceHost* replacement) {
    return theWorkplaceHostSlot.Replace(replacement);
}

int VmAskToSaveChanges(const std::optional<QFileInfo>& document) {
    // Only the file's name goes into the question, never its folder; without a document the
    // question speaks of a new file.
    const QString message = document
                                ? u"Save unsaved changes to file \""_qs + document->fileName() + u"\"?"_qs
                                : QStringLiteral("Save unsaved changes to new file?");
    return VmTools::ShowSimpleDialog(message,
                                     QStringLiteral("OK saves the changes. If you select Don't save, all "
                                                    "unsaved changes will be lost. Cancel keeps them."),
                                     QStringLiteral("OK"), QStringLiteral("Cancel"),
                                     QStringLiteral("Don't save"));
}
