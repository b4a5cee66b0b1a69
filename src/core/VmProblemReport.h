#pragma once

#include <QString>

// Where the parts below the windows (the collection store, the HTTP engine, downloads) report a failure they
// cannot handle, without knowing which window shows it. The program installs the "Major Problem" window
// (VmTraceWindowReport) at start; until then, and in programs without windows, the report goes to the system
// log alone. A report never blocks the caller.
class VmProblemReport {
public:
    virtual ~VmProblemReport();

    // Why it failed, and where.
    virtual void ShowError(const QString& reason, const QString& explanation);
    // A report that is one text.
    virtual void ShowError(const QString& text);

    // The reason every report of an object or value that was not made, or is missing, gives.
    static QString NoMemoryReason();

    static VmProblemReport& Current();
    // nullptr goes back to the system log alone; answers the one it displaced.
    static VmProblemReport* Replace(VmProblemReport* replacement);
};
