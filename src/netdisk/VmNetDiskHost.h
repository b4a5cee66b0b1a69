#pragma once

#include <QFileInfo>
#include <QString>

#include <optional>

// What the network disk needs of the application above it: the current document, the local collection and
// the application log. The program installs one that reaches the application object at start; tests install
// their own. Until then every call does the least and reports failure.
class VmNetDiskHost {
public:
    virtual ~VmNetDiskHost();

    // The file of the current collection document, if it has one.
    virtual std::optional<QFileInfo> CurrentDocument() { return std::nullopt; }
    // Writes the local collection into the file as a collection document; false (after the store told the
    // user) when it failed or there is no local collection. A successful write with clearDirty marks the
    // collection saved.
    virtual bool WriteLocalCollection(const QFileInfo& file, bool clearDirty) {
        Q_UNUSED(file);
        Q_UNUSED(clearDirty);
        return false;
    }
    virtual bool IsLocalCollectionDirty() { return false; }
    virtual void MarkLocalCollectionChanged() {}
    // Gets the local collection ready to be replaced: shows the default collection window when no local one
    // is open, then offers to save unsaved changes. False when the user cancelled; nothing changed then.
    virtual bool PrepareToReplaceCollection() { return false; }
    // Reads the document into a new collection and, only when the whole document was read, puts it in place
    // of the local collection, which then has no document file; the windows are redrawn. The last opened
    // file stays as it was. False (after the store told the user) when the document could not be read.
    virtual bool ReplaceCollectionFrom(const QFileInfo& document) {
        Q_UNUSED(document);
        return false;
    }
    // A line in the application log (recorded only while logging is on).
    virtual void Log(const QString& text) { Q_UNUSED(text); }

    static VmNetDiskHost& Current();
    // nullptr goes back to the stand-alone host; answers the one it displaced.
    static VmNetDiskHost* Replace(VmNetDiskHost* replacement);
};
