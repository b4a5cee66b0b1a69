/*
 * Sends each line to a sink a test has installed, or to syslog when the sink is empty. The
 * program's levels are mapped to syslog priorities, and syslog is opened once, on the first line
 * that goes there.
 */
#include "platform/VmSystemLog.h"

#include <syslog.h>

namespace {

VmSystemLog::Sink& mySink() {
    static VmSystemLog::Sink sink;
    return sink;
}

int priorityOf(int level) {
    switch (level) {
    case VmSystemLog::kLevelFatal:
        return LOG_CRIT;
    case VmSystemLog::kLevelError:
        return LOG_ERR;
    // Any level other than the two named is logged as a notice.
    default:
        return LOG_NOTICE;
    }
}

void writeToSyslog(int level, const QString& line) {
    static const bool opened = [] {
        // syslog keeps the ident pointer, so it must outlive every call: a literal does.
        openlog("Vorl", LOG_PID, LOG_USER);
        return true;
    }();
    Q_UNUSED(opened);
    syslog(priorityOf(level), "%s", line.toUtf8().constData());
}

} // namespace

namespace VmSystemLog {

void Write(int level, const QString& line) {
    if (mySink())
        mySink()(level, line);
    else
        writeToSyslog(level, line);
}

Sink ReplaceSink(Sink sink) {
    // The old sink is moved out before the new one goes in, so the caller gets it back intact.
    Sink previous = std::move(mySink());
    mySink() = std::move(sink);
    return previous;
}

} // namespace VmSystemLog
