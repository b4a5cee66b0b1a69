#pragma once

#include <QString>

#include <functional>

// The system log: syslog(3) with the ident "Vorl". The program passes its own levels (1 for fatal
// problems, 1003 for errors); Write maps them to syslog priorities. Tests replace the sink to read the lines.
namespace VmSystemLog {

constexpr int kLevelFatal = 1;
constexpr int kLevelError = 1003;

void Write(int level, const QString& line);

using Sink = std::function<void(int level, const QString& line)>;
// Sends every further line to the sink instead of syslog (an empty sink restores syslog); answers the
// sink it displaced.
Sink ReplaceSink(Sink sink);

} // namespace VmSystemLog
