/*
 * A do-nothing store answers "- not found - " and keeps nothing. It sits in a service slot as the
 * default until Replace installs a real one; Current and Replace forward to that slot.
 */
#include "core/VmSettingsAccess.h"

#include "platform/VmServiceSlot.h"

namespace {
class VmNoSettings final : public VmSettingsAccess {
public:
    bool HasStore() const override { return false; }
    QString GetText(const QString&) override { return QStringLiteral("- not found - "); }
    // Values are dropped, so a later GetText still answers "- not found - ".
    void SetText(const QString&, const QString&) override {}
};

VmNoSettings theNoSettings;
VmServiceSlot<VmSettingsAccess> theSlot(theNoSettings);
} // namespace

VmSettingsAccess::~VmSettingsAccess() = default;

VmSettingsAccess& VmSettingsAccess::Current() {
    return theSlot.Current();
}

VmSettingsAccess* VmSettingsAccess::Replace(VmSettingsAccess* replacement) {
    return theSlot.Replace(replacement);
}
