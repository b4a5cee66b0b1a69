#pragma once

#include <QString>

#include <functional>

// The Multiload pattern language: "%d", "%1d", "%2d", "%3d" stand for digits, "%c", "%1c", "%2c", "%3c"
// for letters (a to z, then A to Z), recognised in lower case only. Expands a pattern URL into its series
// and estimates the length of the series while the user edits it.
namespace VmMultiloadPattern {

// Non-overlapping occurrences of the pattern in the text, ignoring case.
qint32 InStrCount(const QString& text, const QString& pattern);
// The estimate the count line shows: 10 per digit, 50 per "%c", 250 per "%2c"; held to the 32-bit range.
qint32 GetDownloadCountNumber(const QString& text);
// The leftmost of the seven estimated tokens (ignoring case) and its place counted from 1; 0 and "" when
// there is none before place 20000.
void FindFirstPatternAfterPosition(const QString& text, qint32& position, QString& pattern);
// Hands every URL of the series to the sink, in series order, while it answers true; answers false when
// the sink stopped it.
bool EvalMatchURL(const QString& text, const std::function<bool(const QString&)>& sink);

} // namespace VmMultiloadPattern
