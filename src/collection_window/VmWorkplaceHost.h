#pragma once

#include <QFileInfo>

#include <optional>

class VmPreferences;
class WorkplaceWindow;

// What a collection window needs of the application hub: the quit state, the preference store, the current
// document and its saving, and the sharing group. The application object installs its own at start; until
// then a window works alone (no preferences, no document, nothing saved). Tests install their own.
class VmWorkplaceHost {
public:
    virtual ~VmWorkplaceHost();

    // While the program quits, the windows stop refilling their lists.
    virtual bool IsAboutToQuit() { return false; }
    virtual VmPreferences* GetPreferences() { return nullptr; }
    // The collection document of the local collection, if it has one.
    virtual std::optional<QFileInfo> GetOpenFI() { return std::nullopt; }
    // Saves the local collection (asking for a file when it has none); true only when it was written.
    virtual bool DoSaveFile() { return false; }

    // The sharing group of the local network: a local window joins it when it opens and takes the shares
    // and chat windows away when it closes, and with them its share, which has nothing left to hand out; a
    // remote window listens for its peer's data while it is open.
    virtual void JoinGroup(WorkplaceWindow*) {}
    virtual void CloseSharingWindows() {}
    virtual void StopSharing(WorkplaceWindow*) {}
    virtual void AddForwarder(WorkplaceWindow*) {}
    virtual void RemoveForwarder(WorkplaceWindow*) {}

    // The default collection window (created when none is open), which the drawer's Edit addresses.
    virtual WorkplaceWindow* DefaultWorkplace() { return nullptr; }
    // The local collection window the other subsystems address; alone, the open local window that came to
    // the front longest ago.
    virtual WorkplaceWindow* LocalWorkplace();

    static VmWorkplaceHost& Current();
    // nullptr goes back to working alone; answers the one it displaced.
    static VmWorkplaceHost* Replace(VmWorkplaceHost* replacement);
};
