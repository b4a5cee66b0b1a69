#pragma once

#include "model/VmUrlManager.h"
#include "sharing/VmSharingHost.h"
#include "sharing/VmSharingManager.h"

#include <QStringList>

// The program around the sharing subsystem, as a test sets it, installed for its lifetime: the manager, the
// local collection, whether a collection window is open; remote windows asked for are recorded, and chat
// lines go to the real chat window when one is open.
class VmTestSharingHost final : public VmSharingHost {
public:
    explicit VmTestSharingHost(VmURLSharing* sharing = nullptr)
        : manager(sharing)
        , myPrevious(VmSharingHost::Replace(this)) {}
    ~VmTestSharingHost() override { VmSharingHost::Replace(myPrevious); }
    VmTestSharingHost(const VmTestSharingHost&) = delete;
    VmTestSharingHost& operator=(const VmTestSharingHost&) = delete;

    VmURLSharing* GetSharingManager() override { return manager; }
    bool IsCollectionWindowOpen() override { return collectionOpen; }
    VmUrlManager* LocalCollection() override { return local; }
    void OpenRemoteCollection(const QString& address) override { remoteOpened.append(address); }

    VmURLSharing* manager;
    bool collectionOpen = true;
    VmUrlManager* local = nullptr;
    QStringList remoteOpened;

private:
    VmSharingHost* myPrevious;
};
