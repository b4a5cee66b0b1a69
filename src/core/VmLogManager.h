#pragma once

#include "core/VmLogMessage.h"

#include <QList>

#include <memory>

// Entries are shared: the same entry may stand in the log more than once, and deleting finds it by identity.
using VmLogEntry = std::shared_ptr<VmLogMessage>;

// The application log of the current run, in memory only, oldest entry first. It records only while its
// switch is on, which is off after construction. Misuse (a missing entry, a negative index, deleting an
// entry that is not there) is an internal error and fails an assertion.
class VmLogManager {
public:
    VmLogManager();

    // Records while the switch is on; does nothing at all while it is off.
    void AddLogMessage(const QString& text);
    void AddLogMessage(const VmLogEntry& entry);
    // Removes the first occurrence of the entry, switch on or off.
    void DeleteLogMessage(const VmLogEntry& entry);

    // The entry at the index; nullptr past the last entry.
    VmLogEntry GetMessageByIndex(int index) const;
    // The same as GetMessageByIndex: the severity does not filter.
    VmLogEntry GetMessageUsingSeverityByIndex(int index, int severity) const;
    // The number of entries minus one (-1 for an empty log); both answer the same.
    int GetLastLogMessageIndex() const;
    int GetLogMessageCount() const;
    const QList<VmLogEntry>& Entries() const { return myLogMessages; }

    // Empties the log; the switch keeps its state.
    void ReInit();
    void SetEnabled(bool enabled);
    bool IsEnabled() const;

    // The program's one log, installed by the application object; before, an empty log that is off.
    static VmLogManager& Current();
    // nullptr goes back to the empty log; answers the one it displaced.
    static VmLogManager* Replace(VmLogManager* replacement);

private:
    QList<VmLogEntry> myLogMessages;
    bool myIsEnabled = false;
};
