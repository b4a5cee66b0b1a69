/*
 * Tests read WriteCount() and Contains() to see what the code under test stored. Instances must
 * end in the reverse order of their creation, since each restores the store it replaced.
 */
#pragma once

#include "core/VmSettingsAccess.h"

#include <QHash>

// An in-memory preference store, installed for its lifetime; counts the writes.
class VmMemorySettings final : public VmSettingsAccess {
public:
    VmMemorySettings();
    ~VmMemorySettings() override;
    VmMemorySettings(const VmMemorySettings&) = delete;
    VmMemorySettings& operator=(const VmMemorySettings&) = delete;

    QString GetText(const QString& key) override;
    void SetText(const QString& key, const QString& value) override;

    int WriteCount() const { return myWriteCount; }
    bool Contains(const QString& key) const { return myValues.contains(key); }

private:
    // The store installed before this one, which the destructor puts back.
    VmSettingsAccess* myPrevious;
    QHash<QString, QString> myValues;
    int myWriteCount = 0;
};
