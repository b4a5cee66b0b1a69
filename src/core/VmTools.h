#pragma once

#include <QByteArray>
#include <QColor>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// Shared functions every part of the program calls: assertions, the message dialogs, text and colour
// helpers, file URLs, remembered window positions and the system profile text. They keep no state and run on
// the GUI thread.
namespace VmTools {

// A failed check shows the text, an empty line and the detail in a modal message box, then ends the program
// at once: no further event, no shut-down, nothing saved. A holding check does nothing.
void Assert(bool condition, const QString& text, const QString& detail);
// Writes "Vorl - " and the text to the system log on every call, then asserts with the detail
// "Please report an error to Velmorat!". Because of that log line, code that checks many records in a loop
// tests the condition itself and calls Assert only when it fails.
void Assert(bool condition, const QString& text);

// The question dialog. Buttons with an empty caption are hidden; an empty message or explanation is left
// out. Answers 1 for the action button, 2 for cancel, 3 for the alternate button, 0 otherwise.
int ShowSimpleDialog(const QString& message, const QString& explanation, const QString& actionCaption,
                     const QString& cancelCaption, const QString& alternateCaption);
// The one report of a failed save or load of a document.
void ReportFileProblem();
// Logs the network error and tells the user that networking is off.
void ReportNetworkError();

// Text handed around as QString is already Unicode: it comes through unchanged.
QString ConvertDefaultEncoding(const QString& text);
// Bytes in their declared encoding ("UTF-16", "ISO-8859-1", ...); no or an unknown declaration reads them as
// UTF-8, the program's own encoding.
QString ConvertDefaultEncoding(const QByteArray& bytes, const QByteArray& declaredEncoding = {});

// The URLs of a dropped text, one a line: the text split at one kind of line end for all of it (CR LF where
// it has one, else CR, else LF), lines that hold only blanks left out.
QStringList DroppedLines(const QString& text);

// "red-green-blue" in decimal, e.g. "237-243-254".
QString AsString(const QColor& colour);
// The inverse of AsString; missing or non-numeric fields read as 0, values are held to 0..255.
QColor ColorFromString(const QString& text);

// The part between the first start marker and the next end marker (markers found ignoring case, the part
// cut with its case kept); empty when either marker is missing.
QString GetStringEmbeddedIn(const QString& text, const QString& startMarker, const QString& endMarker);
// The text with its first start marker, the next end marker and everything between replaced; empty when
// either marker is missing.
QString ReplaceStringEmbeddedIn(const QString& text, const QString& startMarker, const QString& endMarker,
                                const QString& replacement);

// All but the last count characters.
QString LeftBut(const QString& text, int count);
// All but the first count characters.
QString RightBut(const QString& text, int count);

// Scales width and height to fill the box's width, then shrinks them to its height if they overflow it,
// keeping the proportions; small sizes are enlarged. A size that is not positive stays as it is.
void PassRectInRect(int boxWidth, int boxHeight, int& width, int& height);

// File URLs in the program's own form, which keeps the volume name: "file://" + the colon path with
// URL-unsafe characters percent-encoded, "/" inside names as "%2F" and ":" as "/"; files on a volume other
// than the start-up volume stand under "/Volumes/". See platform/VmVolumes.h for colon paths on Linux.

// The file URL of a file; empty for an empty file object.
QString FolderItemToURL(const QFileInfo& file);
// The colon path a file URL stands for.
QString DecodeURLForPathTypeAbsolute(const QString& url);
// The file a file URL stands for, whether or not it exists; none when its volume is not mounted.
std::optional<QFileInfo> URLToFolderItem(const QString& url);
bool IsFileURLAvailable(const QString& url);
// Whether the text begins with "file:", ignoring case.
bool HasFilePrefix(const QString& text);
// The first element of the URL's colon path.
QString GetVolumeNameFromFileURL(const QString& url);

// A window reopens where the user left it: its left and top are kept as "left,top" under
// "Tovrin_WindowPositionPrefix_" + postfix. Set, from the window's opening, moves it there when both are
// whole numbers (zero included), keeping the whole window on a connected screen. Save, from every move,
// stores the position once the window has come to rest (or goes away), so a drag writes the preferences once.
// Both do nothing without a window or a registered preference store (core/VmSettingsAccess.h).
void SetWindowPositionBasedOnPostfix(QWidget* window, const QString& postfix);
void SaveWindowPositionBasedOnPostfix(QWidget* window, const QString& postfix);

// The decimal integer at the start of a text (after blanks, with an optional sign); 0 when there is none.
int LeadingInteger(const QString& text);

// The system profile text for support (see core/VmSystemProfile.h), composed anew at every call, in the form
// that may leave the machine: the profile window shows it for the user to mail, the bug report sends it.
QString FillSystemData();

// The address that "Request Support" and the profile window name.
QString SupportAddress();

} // namespace VmTools
