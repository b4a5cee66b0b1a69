#pragma once

#include <QString>

// The process-wide list of checkpoints whose text ends every fatal-problem report and bug-report code.
namespace VmTracer {

// Empties the list and pushes the start-up checkpoint -1.
void InitTracer();
// Appends one checkpoint.
void PushTrace(qint32 checkpoint);
// "/" and the checkpoint in decimal for each entry, in order; "" for an empty list.
QString GetTrace();

} // namespace VmTracer
