#pragma once

#include "model/VmUrlManager.h"
#include "netdisk/VmNetDiskHost.h"

#include <QStringList>

#include <memory>

// The network disk's host in tests: a collection store of its own standing for the local collection, a
// current document the test sets, and the log lines written. Installed for its lifetime.
class VmTestNetDiskHost final : public VmNetDiskHost {
public:
    VmTestNetDiskHost()
        : myPrevious(VmNetDiskHost::Replace(this)) {}
    ~VmTestNetDiskHost() override { VmNetDiskHost::Replace(myPrevious); }
    VmTestNetDiskHost(const VmTestNetDiskHost&) = delete;
    VmTestNetDiskHost& operator=(const VmTestNetDiskHost&) = delete;

    std::optional<QFileInfo> CurrentDocument() override { return myDocument; }
    bool WriteLocalCollection(const QFileInfo& file, bool clearDirty) override {
        ++myWrites;
        return myStore->SaveToFile(file, clearDirty);
    }
    bool IsLocalCollectionDirty() override { return myStore->IsDirty(); }
    void MarkLocalCollectionChanged() override { myStore->SetDirty(); }
    bool PrepareToReplaceCollection() override {
        ++myPrepares;
        return !myCancelPrompt;
    }
    bool ReplaceCollectionFrom(const QFileInfo& document) override {
        if (!myStore->LoadFromFile(document)) {
            return false;
        }
        myDocument.reset();
        ++myReplacements;
        return true;
    }
    void Log(const QString& text) override { myLog.append(text); }

    std::unique_ptr<VmUrlManager> myStore = std::make_unique<VmUrlManager>(false);
    std::optional<QFileInfo> myDocument;
    bool myCancelPrompt = false;
    int myWrites = 0;
    int myPrepares = 0;
    int myReplacements = 0;
    QStringList myLog;

private:
    VmNetDiskHost* myPrevious;
};
