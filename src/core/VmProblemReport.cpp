/*
 * Default problem report: it writes each report to the system log as fatal lines, ending with the
 * current trace. A service slot holds the report in use, starting with a file-scope instance, and
 * Current and Replace forward to that slot.
 */
#include "core/VmProblemReport.h"

#include "core/VmTracer.h"
#include "platform/VmServiceSlot.h"
#include "platform/VmSystemLog.h"

namespace {
void LogFatal(const QString& line) {
    VmSystemLog::Write(VmSystemLog::kLevelFatal, line);
}

VmProblemReport theSystemLogReport;
VmServiceSlot<VmProblemReport> theProblemReportSlot(theSystemLogReport);
} // namespace

VmProblemReport::~VmProblemReport() = default;

void VmProblemReport::ShowError(const QString& reason, const QString& explanation) {
    LogFatal(u"Vorl crashed : Reason " + reason);
    LogFatal(u"Vorl crashed : Explanation " + explanation);
    // The trace follows as a third line, so every report in the log ends with it.
    LogFatal(u"Vorl crashed : Trace " + VmTracer::GetTrace());
}

void VmProblemReport::ShowError(const QString& text) {
    LogFatal(u"Vorl crashed : " + text);
    // The text is logged once by itself and again as the reason of the two-argument form. That
    // call is virtual, so a subclass overriding only the two-argument form still receives one-text
    // reports.
    ShowError(text, QString());
}

QString VmProblemReport::NoMemoryReason() {
    return QStringLiteral("The application failed to request new memory from your system.");
}

VmProblemReport& VmProblemReport::Current() {
    return theProblemReportSlot.Current();
}

VmProblemReport* VmProblemReport::Replace(VmProblemReport* replacement) {
    return theProblemReportSlot.Replace(replacement);
}
