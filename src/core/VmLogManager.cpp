/*
 * Keeps the run's log entries in a list behind an on/off switch and serves the one current manager
 * through a service slot. The slot's fallback is a static empty manager that is off. Every misuse
 * check goes through check, which asserts only when it fails and hands the condition back so the
 * caller can skip the step.
 */
#include "core/VmLogManager.h"

#include "core/VmTools.h"
#include "platform/VmServiceSlot.h"

namespace {

VmServiceSlot<VmLogManager>& TheSlot() {
    static VmLogManager empty;
    static VmServiceSlot<VmLogManager> slot(empty);
    return slot;
}

// Every check holds on the normal path, and the window reads the log entry by entry: test first, so that
// only a failing check reaches the assertion and its log line.
bool check(bool condition, const char* text) {
    if (!condition)
        VmTools::Assert(false, QString::fromLatin1(text));
    return condition;
}

} // namespace

VmLogManager::VmLogManager() {
    ReInit();
}

void VmLogManager::AddLogMessage(const QString& text) {
    // The switch is tested before the entry is made, so nothing is allocated while logging is off.
    if (myIsEnabled)
        AddLogMessage(std::make_shared<VmLogMessage>(text));
}

void VmLogManager::AddLogMessage(const VmLogEntry& entry) {
    if (!myIsEnabled)
        return;
    if (check(entry != nullptr, "VmLogManager: NIL log message"))
        myLogMessages.append(entry);
}

void VmLogManager::DeleteLogMessage(const VmLogEntry& entry) {
    if (!check(entry != nullptr, "VmLogManager: nil to delete"))
        return;
    // indexOf compares the shared pointers, so only this very entry matches, not one with equal
    // text.
    const qsizetype index = myLogMessages.indexOf(entry);
    if (check(index >= 0, "VmLogManager: Can't remove non-existent LM"))
        myLogMessages.removeAt(index);
}

VmLogEntry VmLogManager::GetMessageByIndex(int index) const {
    if (!check(index >= 0, "VmLogManager: Index low"))
        return nullptr;
    // An index at or past the end gives nullptr without an assertion; only a negative index
    // asserts.
    return index < myLogMessages.size() ? myLogMessages.at(index) : nullptr;
}

VmLogEntry VmLogManager::GetMessageUsingSeverityByIndex(int index, int) const {
    return GetMessageByIndex(index);
}

int VmLogManager::GetLastLogMessageIndex() const {
    return int(myLogMessages.size()) - 1;
}

int VmLogManager::GetLogMessageCount() const {
    return GetLastLogMessageIndex();
}

void VmLogManager::ReInit() {
    myLogMessages.clear();
}

void VmLogManager::SetEnabled(bool enabled) {
    myIsEnabled = enabled;
}

bool VmLogManager::IsEnabled() const {
    return myIsEnabled;
}

VmLogManager& VmLogManager::Current() {
    return TheSlot().Current();
}

VmLogManager* VmLogManager::Replace(VmLogManager* replacement) {
    return TheSlot().Replace(replacement);
}
