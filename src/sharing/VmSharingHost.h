#pragma once

#include <QString>

class VmURLSharing;
class VmUrlManager;

// What the sharing subsystem needs of the program around it: whether collection windows are open, the local
// collection it answers requests with, the chat window lines go to, and the remote collection windows it
// opens. The default works with the collection windows alone; the application installs its own (window
// kinds, its list of remote windows), and the headless node its own.
class VmSharingHost {
public:
    virtual ~VmSharingHost();

    // The program's one sharing manager; nullptr while there is none.
    virtual VmURLSharing* GetSharingManager();
    // The manager the default answers with (the headless node and tests set theirs).
    static void SetDefaultManager(VmURLSharing* manager);

    // A collection window (local or a peer's copy) exists: sharing switches only then.
    virtual bool IsCollectionWindowOpen();
    // The local collection window's collection, nullptr while none is open.
    virtual VmUrlManager* LocalCollection();
    // Hands an entry (sender "/" text) to the open chat window; false, dropping it, while none is open.
    virtual bool AddChatMessage(const QString& entry);
    // Opens an empty remote collection window for the peer, which fills itself when the peer's texts arrive.
    virtual void OpenRemoteCollection(const QString& address);
    // The remote collection windows of the peer that wait for its collection show that it is on its way, or
    // that it did not come; those that show it already are left alone.
    virtual void ShowTransferState(const QString& address, bool failed);

    static VmSharingHost& Current();
    // nullptr goes back to the default; answers the one it displaced.
    static VmSharingHost* Replace(VmSharingHost* replacement);
};
