/*
 * Lets the first kLines lines of each minute through to the system log as errors and counts the
 * rest; that count is logged only when a later line arrives and opens a new window.
 */
#include "sharing/VmLogThrottle.h"

#include "platform/VmSystemLog.h"

VmLogThrottle::VmLogThrottle(QString prefix)
    : myPrefix(std::move(prefix)) {}

void VmLogThrottle::Write(const QString& text) {
    // A timer never started opens the first window.
    if (!myWindow.isValid() || myWindow.elapsed() >= kWindowMs) {
        if (myLeftOut > 0)
            VmSystemLog::Write(VmSystemLog::kLevelError,
                               myPrefix + QString::number(myLeftOut) +
                                   QStringLiteral(" more lines like these left out"));
        myWindow.start();
        myWritten = 0;
        myLeftOut = 0;
    }
    if (myWritten >= kLines) {
        ++myLeftOut;
        return;
    }
    ++myWritten;
    VmSystemLog::Write(VmSystemLog::kLevelError, myPrefix + text);
}
