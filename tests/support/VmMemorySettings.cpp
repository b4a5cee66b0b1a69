#include "support/VmMemorySettings.h"

VmMemorySettings::VmMemorySettings()
    : myPrevious(VmSettingsAccess::Register(this)) {}

VmMemorySettings::~VmMemorySettings() {
    VmSettingsAccess::Register(myPrevious);
}

QString VmMemorySettings::GetText(const QString& key) {
    return myValues.value(key, QStringLiteral("- not found - "));
}

void VmMemorySettings::SetText(const QString& key, const QString& value) {
    myValues.insert(key, value);
    ++myWriteCount;
}
