#pragma once

#include "collection_window/VmWorkplaceServices.h"
#include "collection_window/WorkplaceWindow.h"
#include "model/VmUrlManager.h"
#include "sharing/ActionDelegate.h"
#include "sharing/ChatWindow.h"
#include "sharing/SharesWindow.h"
#include "sharing/VmSharingHost.h"
#include "sharing/VmSharingLinks.h"
#include "sharing/VmSharingManager.h"

#include <QApplication>
#include <QPointer>
#include <QStringList>

// The program around the sharing subsystem, as a test sets it, installed for its lifetime: the manager, the
// local collection, whether a collection window is open; remote windows asked for are recorded (and opened
// when the test says so), and chat lines go to the real chat window when one is open.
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
    void OpenRemoteCollection(const QString& address) override {
        remoteOpened.append(address);
        if (openWindows)
            VmSharingHost::OpenRemoteCollection(address);
    }

    VmURLSharing* manager;
    bool collectionOpen = true;
    // Remote collection windows asked for are opened for real.
    bool openWindows = false;
    VmUrlManager* local = nullptr;
    QStringList remoteOpened;

private:
    VmSharingHost* myPrevious;
};

// Remote collection windows read their peer's texts from the sharing manager of the test's host.
class VmLinkedServices final : public VmWorkplaceServices {
public:
    VmLinkedServices()
        : myPrevious(VmWorkplaceServices::Replace(this)) {}
    ~VmLinkedServices() override { VmWorkplaceServices::Replace(myPrevious); }
    VmLinkedServices(const VmLinkedServices&) = delete;
    VmLinkedServices& operator=(const VmLinkedServices&) = delete;
    void FillDataForIP(const QString& address, QByteArray& urls, QByteArray& categories) override {
        VmSharingLinks::FillDataForIP(address, urls, categories);
    }

private:
    VmWorkplaceServices* myPrevious;
};

// Counts the notifications that a peer's texts came, and reads the peer's texts as a remote window does when
// it hears one.
class VmTextsHeard final : public PureActionDelegate {
public:
    explicit VmTextsHeard(VmURLSharing* manager = nullptr, const QString& peer = QString()) {
        connect(this, &PureActionDelegate::ForwardAction, this, [this, manager, peer] {
            ++count;
            if (manager)
                manager->FillDataForIP(peer, urls, categories);
        });
    }
    int count = 0;
    QByteArray urls;
    QByteArray categories;
};

// Deletes the windows of sharing a test or node opened: collection windows, the shares and the chat window.
inline void VmCloseSharingWindows() {
    QList<QPointer<QWidget>> windows;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (qobject_cast<WorkplaceWindow*>(window) || qobject_cast<ChatWindow*>(window) ||
            qobject_cast<SharesWindow*>(window))
            windows.append(window);
    }
    for (const QPointer<QWidget>& window : std::as_const(windows))
        delete window.data();
}
