#pragma once

#include <QString>

// The core's door to the preference store, which lives in a layer above it: the program registers the
// store at start-up, tests an in-memory one. Without a registration there is no store.
class VmSettingsAccess {
public:
    virtual ~VmSettingsAccess();

    // The stored text, or "- not found - " when the key has none.
    virtual QString GetText(const QString& key) = 0;
    // Stores the text; the store writes its file at once.
    virtual void SetText(const QString& key, const QString& value) = 0;

    // The registered store, or nullptr.
    static VmSettingsAccess* Registered();
    // nullptr withdraws the registration; answers the store it displaced.
    static VmSettingsAccess* Register(VmSettingsAccess* access);
};
