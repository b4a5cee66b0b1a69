#pragma once

#include "core/VmSettingsAccess.h"
#include "model/VmDictionary.h"

#include <QColor>
#include <QFileInfo>
#include <QString>

// The application's single store of named settings, kept in the property list "Tovrin.plist" in the
// user's preferences folder. The file is the authority: it is read again before every change and rewritten
// whole (atomically) after it, so that another writer's entries are merged in. Reads answer from memory.
// It is also the core's door to the settings (core/VmSettingsAccess.h), registered by the application.
class VmPreferences : public VmSettingsAccess {
public:
    // Reads the file, or creates it holding the dictionary as it is. A file the reader rejects is kept
    // beside it as "Tovrin.plist.bad" before the fresh one is written.
    VmPreferences();
    // Whether the store read its file or created it when it was made. False when the preferences folder can
    // be neither read nor written: the values then live in memory for the run only.
    bool IsBackedByFile() const { return myBackedByFile; }

    // The stored value; the text "- not found - " when the name is absent.
    VmValue GetProperty(const QString& name) const;
    // Reads the file, sets the value, rewrites the file; false when the file could not be written (the
    // value is held in memory all the same).
    bool SetProperty(const QString& name, const VmValue& value);
    bool HasProperty(const QString& name);
    // Reads the file, takes the value out, rewrites the file (only when the value was there); false when
    // the file could not be written.
    bool RemoveProperty(const QString& name);
    bool SetColorProperty(const QString& name, const QColor& colour);
    // White when the name is absent.
    QColor GetColorProperty(const QString& name) const;
    // Set only when the name is absent; a present value stays, whatever its kind.
    void SetDefaultProperty(const QString& name, const VmValue& value);
    void SetDefaultColorProperty(const QString& name, const QColor& colour);

    // Merges the file into memory; whether it was read. A file the reader rejects is moved aside to
    // "Tovrin.plist.bad".
    bool Load();
    // Writes memory into the file; whether it was written.
    bool Save();

    static QFileInfo PreferenceFile();

    QString GetText(const QString& key) override { return GetProperty(key).ToText(); }
    void SetText(const QString& key, const QString& value) override { SetProperty(key, VmValue(value)); }

private:
    bool LoadFile();
    bool SaveFile();

    VmDictionary myProperties;
    bool myReportedSpecialFile = false;
    bool myBackedByFile = false;
};
