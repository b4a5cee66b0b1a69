#pragma once

#include <QString>
#include <Qt>

class QKeyEvent;
class QObject;
class QWidget;

// The few key commands every window and text field shares, independent of the menu bar: Ctrl-W closes the
// front window; in a text field Ctrl-A selects all, Ctrl with an arrow moves the caret to the start or end,
// Shift-Ctrl with an arrow selects to there, and Ctrl-C, -X, -V copy, cut and paste. Ctrl plays the part of
// the Command key. Commands act only in the front window, where windows that float above everything do not
// count. Ctrl-W reaches every window with a close box, whatever control of it has the focus: the module takes
// it for the whole program before any control sees it.
namespace VmStandardEvent {

// Command codes of GetKeyCmd.
enum : int {
    kNoCommand = -1,
    kDelete = 6,
    kCopy = 50,
    kCut = 51,
    kPaste = 52,
    kDownToEnd = 100,
    kLeftToStart = 101,
    kRightToEnd = 102,
    kUpToStart = 103,
    kSelectDownToEnd = 200,
    kSelectLeftFromStart = 201,
    kSelectRightToEnd = 202,
    kSelectUpFromStart = 204,
    kCommandDelete = 210,
    kSelectAll = 220,
    kClose = 300,
    kEscape = 301,
    kCommandM = 303,
};

// The classic key text of a key press: letters as typed (capitals with Shift), 28 to 31 for the arrows left,
// right, up and down, 127 forward delete, 8 backspace, 27 escape; other keys their own text.
QString KeyText(const QKeyEvent* event);

// The command of a key text with the given Shift and Ctrl state (other modifiers are not examined).
int GetKeyCmd(const QString& key, Qt::KeyboardModifiers modifiers);
// The same with the keyboard's current modifiers.
int GetKeyCmd(const QString& key);

// Answers a key press of a window, a text field (QLineEdit, QPlainTextEdit, QTextEdit) or a list: true when
// it was a standard command and has been carried out, so the caller stops handling the key.
bool HandleStandardEvent(QObject* object, const QKeyEvent* event);
bool HandleStandardEvent(QObject* object, const QString& key, Qt::KeyboardModifiers modifiers);
bool HandleStandardWindowEvent(QWidget* window, const QString& key, Qt::KeyboardModifiers modifiers);
bool HandleStandardEditFieldEvent(QWidget* field, const QString& key, Qt::KeyboardModifiers modifiers);
// Lists have no standard command.
bool HandleStandardListboxEvent(QWidget* list, const QString& key, Qt::KeyboardModifiers modifiers);

// The first visible window, front to back, that is not a global floating window; nullptr when none.
QWidget* GetFrontWindowSkippingGlobalFloaters();
// Whether the window is that front window, or the window whose drawer or other attached tool window is.
bool IsFrontWindow(const QWidget* window);

// Answers the object's key presses with HandleStandardEvent before the object sees them. Text fields need
// this, since their own key handling would otherwise take the keys first.
void Attach(QWidget* object);

} // namespace VmStandardEvent
