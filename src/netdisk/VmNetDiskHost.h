#pragma once

#include <QFileInfo>
#include <QString>

#include <memory>
#include <optional>

class VmUrlManager;

// What the network disk needs of the application above it: the current document, the local collection and
// the application log. The program installs one that reaches the application object at start; tests install
// their own. Until then every call does the least and reports failure.
class VmNetDiskHost {
public:
    virtual ~VmNetDiskHost();

    // The file of the current collection document, if it has one.
    virtual std::optional<QFileInfo> CurrentDocument() { return std::nullopt; }
    // Writes the local collection into the file (a new one in a folder of the save's own) as a collection
    // document for the upload, not synced to the disk (VmUrlManager::SaveCopyToFile), leaving its unsaved
    // mark alone; answers the collection's change stamp at the write (VmUrlManager::ChangeStamp), or none
    // (after the store told the user) when it failed or there is no local collection.
    virtual std::optional<quint64> WriteLocalCollection(const QFileInfo& file) {
        Q_UNUSED(file);
        return std::nullopt;
    }
    // A copy written at `stamp` has reached its place: the local collection counts as saved, unless it
    // changed since or is another collection now.
    virtual void MarkLocalCollectionSaved(quint64 stamp) { Q_UNUSED(stamp); }
    // Gets the local collection ready to be replaced: shows the default collection window when no local one
    // is open, then offers to save unsaved changes. Answers the collection's change stamp after the
    // question, or none when the user cancelled; nothing changed then.
    virtual std::optional<quint64> PrepareToReplaceCollection() { return std::nullopt; }
    // Puts the collection read from a document in place of the local one: without a second question when
    // the local collection is still the one prepared at `stamp`, unchanged since; else after the usual
    // question about unsaved changes. The window then shows the new collection's first Smart Group, the
    // collection has no document file, and the last opened file stays as it was. False when the user
    // cancelled that question; nothing changed then.
    virtual bool ReplaceCollection(std::unique_ptr<VmUrlManager> store, quint64 stamp);
    // A line in the application log (recorded only while logging is on).
    virtual void Log(const QString& text) { Q_UNUSED(text); }

    static VmNetDiskHost& Current();
    // nullptr goes back to the stand-alone host; answers the one it displaced.
    static VmNetDiskHost* Replace(VmNetDiskHost* replacement);
};
