/*
 * Stands in for the disk host during a test. Construction installs it through
 * VmNetDiskHost::Replace, and destruction puts back whatever was installed before, so instances
 * must end in reverse order of creation. Writes, prepares and replacements are counted for the
 * test to check. The collection comes from myStore, and a replacement swaps in the store handed
 * over and drops the current document.
 */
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
    std::optional<quint64> WriteLocalCollection(const QFileInfo& file) override {
        ++myWrites;
        const quint64 stamp = myStore->ChangeStamp();
        // Answers the change stamp read before the copy was written, or nothing when the copy
        // could not be saved.
        return myStore->SaveCopyToFile(file) ? std::optional<quint64>(stamp) : std::nullopt;
    }
    void MarkLocalCollectionSaved(quint64 stamp) override { myStore->MarkSavedIfUnchanged(stamp); }
    std::optional<quint64> PrepareToReplaceCollection() override {
        ++myPrepares;
        // Setting myCancelPrompt stands for a declined prompt and makes the answer empty;
        // otherwise the answer is the store's current change stamp.
        return myCancelPrompt ? std::nullopt : std::optional<quint64>(myStore->ChangeStamp());
    }
    bool ReplaceCollection(std::unique_ptr<VmUrlManager> store, quint64 stamp) override {
        Q_UNUSED(stamp);
        myStore = std::move(store);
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
