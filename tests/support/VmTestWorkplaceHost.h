#pragma once

#include "collection_window/VmWorkplaceHost.h"

#include "collection_window/WorkplaceWindow.h"

#include <QPointer>

// A hub for collection-window tests, installed for its lifetime: the quit state, the preference store, the
// current document and the outcome of a save are set by the test; saves and sharing calls are counted.
class VmTestWorkplaceHost final : public VmWorkplaceHost {
public:
    VmTestWorkplaceHost()
        : myPrevious(VmWorkplaceHost::Replace(this)) {}
    ~VmTestWorkplaceHost() override { VmWorkplaceHost::Replace(myPrevious); }
    VmTestWorkplaceHost(const VmTestWorkplaceHost&) = delete;
    VmTestWorkplaceHost& operator=(const VmTestWorkplaceHost&) = delete;

    bool IsAboutToQuit() override { return aboutToQuit; }
    VmPreferences* GetPreferences() override { return preferences; }
    std::optional<QFileInfo> GetOpenFI() override { return openFile; }
    bool DoSaveFile() override {
        ++saves;
        return saveSucceeds;
    }
    void JoinGroup(WorkplaceWindow*) override { ++joins; }
    void CloseSharingWindows() override { ++sharingClosures; }
    void AddForwarder(WorkplaceWindow*) override { ++forwarders; }
    void RemoveForwarder(WorkplaceWindow*) override { --forwarders; }
    WorkplaceWindow* DefaultWorkplace() override { return defaultWorkplace; }

    bool aboutToQuit = false;
    VmPreferences* preferences = nullptr;
    std::optional<QFileInfo> openFile;
    bool saveSucceeds = true;
    int saves = 0;
    int joins = 0;
    int sharingClosures = 0;
    int forwarders = 0;
    QPointer<WorkplaceWindow> defaultWorkplace;

private:
    VmWorkplaceHost* myPrevious;
};
