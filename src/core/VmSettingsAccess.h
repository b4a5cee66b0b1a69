#pragma once

#include <QString>

// The core's door to the preference store, which lives in a layer above it: the program installs the store
// at start-up, tests an in-memory one. Until then there is no store: nothing is found and nothing is kept.
class VmSettingsAccess {
public:
    virtual ~VmSettingsAccess();

    // False only for the stand-in that answers while no store is installed.
    virtual bool HasStore() const { return true; }
    // The stored text, or "- not found - " when the key has none.
    virtual QString GetText(const QString& key) = 0;
    // Stores the text; the store writes its file at once.
    virtual void SetText(const QString& key, const QString& value) = 0;

    static VmSettingsAccess& Current();
    // nullptr goes back to no store; answers the one it displaced.
    static VmSettingsAccess* Replace(VmSettingsAccess* replacement);
};
