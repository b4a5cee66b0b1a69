#include "collection_window/VmWorkplaceHost.h"

#include "app/App.h"
#include "app/VmWorkplace.h"
#include "collection_window/WorkplaceWindow.h"
#include "platform/VmServiceSlot.h"

namespace {
// The application object as the collection windows' hub; a window without one works alone.
class VmAppWorkplaceHost final : public VmWorkplaceHost {
public:
    bool IsAboutToQuit() override { return App::Instance() && App::Instance()->IsAboutToQuit(); }
    VmPreferences* GetPreferences() override {
        return App::Instance() ? App::Instance()->GetPreferences() : nullptr;
    }
    std::optional<QFileInfo> GetOpenFI() override {
        return App::Instance() ? App::Instance()->GetOpenFI() : std::nullopt;
    }
    bool DoSaveFile() override { return App::Instance() && App::Instance()->DoSaveFile(); }
    void CloseSharingWindows() override {
        // The shares window first, then the chat window.
        for (const char* kind : {"SharesWindow", "ChatWindow"}) {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (window->isVisible() && window->inherits(kind))
                    window->close();
            }
        }
    }
    WorkplaceWindow* DefaultWorkplace() override {
        if (!App::Instance())
            return nullptr;
        VmWorkplace* workplace = App::Instance()->DefaultWorkplace();
        return workplace ? qobject_cast<WorkplaceWindow*>(workplace->Window()) : nullptr;
    }
};

VmAppWorkplaceHost theAppHost;
VmServiceSlot<VmWorkplaceHost> theSlot(theAppHost);
} // namespace

VmWorkplaceHost::~VmWorkplaceHost() = default;

VmWorkplaceHost& VmWorkplaceHost::Current() {
    return theSlot.Current();
}

VmWorkplaceHost* VmWorkplaceHost::Replace(VmWorkplaceHost* replacement) {
    return theSlot.Replace(replacement);
}
