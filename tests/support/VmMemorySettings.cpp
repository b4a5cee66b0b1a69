/*
 * Swaps itself in as the settings store when built and puts the earlier store back when destroyed;
 * a missing key reads as a fixed placeholder.
 */
#include "support/VmMemorySettings.h"

VmMemorySettings::VmMemorySettings()
    : myPrevious(VmSettingsAccess::Replace(this)) {}

VmMemorySettings::~VmMemorySettings() {
    VmSettingsAccess::Replace(myPrevious);
}

QString VmMemorySettings::GetText(const QString& key) {
    return myValues.value(key, QStringLiteral("- not found - "));
}

void VmMemorySettings::SetText(const QString& key, const QString& value) {
    myValues.insert(key, value);
    ++myWriteCount;
}
