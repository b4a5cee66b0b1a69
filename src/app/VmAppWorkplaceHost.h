#pragma once

#include "collection_window/VmWorkplaceHost.h"

// The application object as the collection windows' hub. The application installs it for its lifetime.
class VmAppWorkplaceHost final : public VmWorkplaceHost {
public:
    VmAppWorkplaceHost();
    ~VmAppWorkplaceHost() override;
    VmAppWorkplaceHost(const VmAppWorkplaceHost&) = delete;
    VmAppWorkplaceHost& operator=(const VmAppWorkplaceHost&) = delete;

    bool IsAboutToQuit() override;
    VmPreferences* GetPreferences() override;
    std::optional<QFileInfo> GetOpenFI() override;
    bool DoSaveFile() override;
    void CloseSharingWindows() override;
    WorkplaceWindow* DefaultWorkplace() override;
    WorkplaceWindow* LocalWorkplace() override;

private:
    VmWorkplaceHost* myPrevious;
};
