/*
 * Turns key presses into standard window and editing commands. KeyText reduces a key event to one
 * character, GetKeyCmd maps that character and its modifiers to a command, and HandleStandardEvent
 * dispatches by widget kind to the window, field or list handler. A command acts only when the
 * widget's window counts as the front window: the front window comes from the window registry,
 * skipping global floaters and climbing from drawers and parented tool windows to their owner.
 * Attach installs a per-widget filter that claims keys ahead of menu shortcuts, and application
 * start installs an app-wide Ctrl-W filter.
 */
#include "core/VmStandardEvent.h"

#include "platform/VmWindowRegistry.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextDocumentFragment>
#include <QTextEdit>

namespace {

// One view of the three kinds of text field: text length, selection, and replacing the selection.
class VmFieldAccess {
public:
    // QLineEdit, QPlainTextEdit and QTextEdit are separate classes, so at most one pointer is set.
    // Callers check IsField first, because the other members dereference the rich-text pointer
    // when the other two are null.
    explicit VmFieldAccess(QWidget* field)
        : myLine(qobject_cast<QLineEdit*>(field))
        , myPlain(qobject_cast<QPlainTextEdit*>(field))
        , myRich(qobject_cast<QTextEdit*>(field)) {}

    bool IsField() const { return myLine || myPlain || myRich; }

    bool IsReadOnly() const {
        if (myLine)
            return myLine->isReadOnly();
        return myPlain ? myPlain->isReadOnly() : myRich->isReadOnly();
    }

    int TextLength() const {
        if (myLine)
            return int(myLine->text().size());
        // The document's character count includes a final paragraph separator, hence the minus
        // one: an empty document counts 1 and gives 0.
        return Cursor().document()->characterCount() - 1;
    }

    int SelectionStart() const {
        if (myLine)
            return myLine->hasSelectedText() ? myLine->selectionStart() : myLine->cursorPosition();
        return Cursor().selectionStart();
    }

    QString SelectedText() const {
        if (myLine)
            return myLine->selectedText();
        return Cursor().selection().toPlainText();
    }

    // A field that hides what is typed (a password) never hands its text to the clipboard, where every other
    // program could read it.
    bool MayCopy() const { return !myLine || myLine->echoMode() == QLineEdit::Normal; }

    void Select(int start, int length) {
        if (myLine) {
            // A zero length only places the caret, which clears any selection.
            if (length == 0)
                myLine->setCursorPosition(start);
            else
                myLine->setSelection(start, length);
            return;
        }
        QTextCursor cursor = Cursor();
        cursor.setPosition(start);
        // The anchor stays at start and the position moves to start + length; a zero length leaves
        // a bare caret at start.
        cursor.setPosition(start + length, QTextCursor::KeepAnchor);
        SetCursor(cursor);
    }

    void ReplaceSelection(const QString& text) {
        // In a read-only field, cut still copies but leaves the text, and paste does nothing.
        if (IsReadOnly())
            return;
        if (myLine) {
            myLine->insert(text);
            return;
        }
        QTextCursor cursor = Cursor();
        // textCursor() hands out a copy, so the edited cursor is set back to put the widget's
        // caret after the inserted text.
        cursor.insertText(text);
        SetCursor(cursor);
    }

private:
    QTextCursor Cursor() const { return myPlain ? myPlain->textCursor() : myRich->textCursor(); }
    void SetCursor(const QTextCursor& cursor) {
        if (myPlain)
            myPlain->setTextCursor(cursor);
        else
            myRich->setTextCursor(cursor);
    }

    QLineEdit* myLine;
    QPlainTextEdit* myPlain;
    QTextEdit* myRich;
};

bool isInFrontWindow(const QWidget* widget) {
    return VmStandardEvent::IsFrontWindow(widget->window());
}

// Lets the standard commands reach the object ahead of its own key handling and of menu shortcuts.
class VmStandardKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only key presses and shortcut overrides are examined; every other event passes on
        // untouched.
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (event->type() == QEvent::ShortcutOverride) {
            // Accepting the override makes Qt deliver the key as a KeyPress instead of firing a
            // matching shortcut. Returning false lets that delivery go on.
            if (WouldHandle(watched, key))
                event->accept();
            return false;
        }
        // True when a command was carried out, which consumes the key before the widget's own key
        // handling.
        return VmStandardEvent::HandleStandardEvent(watched, key);
    }

private:
    static bool WouldHandle(QObject* watched, const QKeyEvent* key) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !isInFrontWindow(widget))
            return false;
        const int command = VmStandardEvent::GetKeyCmd(VmStandardEvent::KeyText(key), key->modifiers());
        // A window claims only Ctrl-W.
        if (widget->isWindow())
            return command == VmStandardEvent::kClose;
        if (!VmFieldAccess(widget).IsField())
            return false;
        // These twelve commands are exactly the ones HandleStandardEditFieldEvent carries out. A
        // command claimed here but not handled there would block its shortcut without doing
        // anything.
        switch (command) {
        case VmStandardEvent::kSelectAll:
        case VmStandardEvent::kLeftToStart:
        case VmStandardEvent::kUpToStart:
        case VmStandardEvent::kRightToEnd:
        case VmStandardEvent::kDownToEnd:
        case VmStandardEvent::kSelectLeftFromStart:
        case VmStandardEvent::kSelectUpFromStart:
        case VmStandardEvent::kSelectRightToEnd:
        case VmStandardEvent::kSelectDownToEnd:
        case VmStandardEvent::kCopy:
        case VmStandardEvent::kCut:
        case VmStandardEvent::kPaste:
            return true;
        default:
            return false;
        }
    }
};

// Whether the window manager gives the window a close box: every window but pop-ups and those whose flags
// leave it out.
bool hasCloseBox(const QWidget* window) {
    const Qt::WindowType type = window->windowType();
    // These window types never get a close box from the window manager.
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop)
        return false;
    const Qt::WindowFlags flags = window->windowFlags();
    if (flags.testFlag(Qt::FramelessWindowHint))
        return false;
    // With CustomizeWindowHint the flags are chosen explicitly, so the close box is present only
    // when WindowCloseButtonHint is set too.
    return !flags.testFlag(Qt::CustomizeWindowHint) || flags.testFlag(Qt::WindowCloseButtonHint);
}

// Ctrl-W closes the front window whatever control of it has the focus, as the close box does: the key is
// taken before the control sees it, since some controls keep every typed key for themselves (a combo box
// searches its items with it) and the window would never hear of it.
class VmCloseKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The widget check comes before the static_cast below.
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = VmStandardEvent::KeyText(key);
        if (VmStandardEvent::GetKeyCmd(text, key->modifiers()) != VmStandardEvent::kClose)
            return false;
        QWidget* window = static_cast<QWidget*>(watched)->window();
        // The key is swallowed only when the window was handled. Otherwise, for example when it is
        // not the front window or has no close box, the key goes on as usual.
        return hasCloseBox(window) &&
               VmStandardEvent::HandleStandardWindowEvent(window, text, key->modifiers());
    }
};

void installCloseKey() {
    // Only a QApplication has widgets; under a plain core or GUI application no filter is
    // installed.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        qApp->installEventFilter(new VmCloseKeyFilter(qApp));
}

} // namespace

// The startup macro runs installCloseKey when the application object is constructed.
Q_COREAPP_STARTUP_FUNCTION(installCloseKey)

namespace VmStandardEvent {

QString KeyText(const QKeyEvent* event) {
    const int key = event->key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        // Key_A to Key_Z are consecutive, so Key_C gives "c", or "C" with Shift. GetKeyCmd matches
        // only lowercase letters, so Ctrl-Shift-C maps to no command.
        const QChar letter(u'a' + (key - Qt::Key_A));
        return event->modifiers().testFlag(Qt::ShiftModifier) ? QString(letter.toUpper()) : QString(letter);
    }
    switch (key) {
    case Qt::Key_Left:
        // Arrows, Delete, Backspace and Escape become single control characters, which GetKeyCmd
        // switches on.
        return QString(QChar(28));
    case Qt::Key_Right:
        return QString(QChar(29));
    case Qt::Key_Up:
        return QString(QChar(30));
    case Qt::Key_Down:
        return QString(QChar(31));
    case Qt::Key_Delete:
        return QString(QChar(127));
    case Qt::Key_Backspace:
        return QString(QChar(8));
    case Qt::Key_Escape:
        return QString(QChar(27));
    default:
        // Any other key uses the event's text, which may be empty and then maps to no command.
        return event->text();
    }
}

int GetKeyCmd(const QString& key, Qt::KeyboardModifiers modifiers) {
    if (key.isEmpty())
        return kNoCommand;
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool command = modifiers.testFlag(Qt::ControlModifier);
    // Only the first character decides the command.
    switch (key.at(0).unicode()) {
    case 27:
        // Escape is a command whatever the modifiers.
        return kEscape;
    case 119: // w
        return command ? kClose : kNoCommand;
    case 28:
        return command ? (shift ? kSelectLeftFromStart : kLeftToStart) : kNoCommand;
    case 29:
        return command ? (shift ? kSelectRightToEnd : kRightToEnd) : kNoCommand;
    case 31:
        return command ? (shift ? kSelectDownToEnd : kDownToEnd) : kNoCommand;
    case 30:
        return command ? (shift ? kSelectUpFromStart : kUpToStart) : kNoCommand;
    case 99: // c
        return command ? kCopy : kNoCommand;
    case 120: // x
        return command ? kCut : kNoCommand;
    case 118: // v
        return command ? kPaste : kNoCommand;
    case 109: // m
        return command ? kCommandM : kNoCommand;
    case 97: // a
        return command ? kSelectAll : kNoCommand;
    case 127:
        // Delete with Ctrl is its own command. Backspace maps to plain delete even with Ctrl.
        return command ? kCommandDelete : kDelete;
    case 8:
        return kDelete;
    default:
        return kNoCommand;
    }
}

int GetKeyCmd(const QString& key) {
    // Without an event, the modifiers are read from the keyboard's current state.
    return GetKeyCmd(key, QGuiApplication::queryKeyboardModifiers());
}

bool HandleStandardEvent(QObject* object, const QKeyEvent* event) {
    return HandleStandardEvent(object, KeyText(event), event->modifiers());
}

// Windows are tried first, then text fields, then item views; any other widget or non-widget gets
// no command.
bool HandleStandardEvent(QObject* object, const QString& key, Qt::KeyboardModifiers modifiers) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return false;
    if (widget->isWindow())
        return HandleStandardWindowEvent(widget, key, modifiers);
    if (VmFieldAccess(widget).IsField())
        return HandleStandardEditFieldEvent(widget, key, modifiers);
    if (qobject_cast<QAbstractItemView*>(widget))
        return HandleStandardListboxEvent(widget, key, modifiers);
    return false;
}

bool HandleStandardWindowEvent(QWidget* window, const QString& key, Qt::KeyboardModifiers modifiers) {
    if (!window || !IsFrontWindow(window))
        return false;
    if (GetKeyCmd(key, modifiers) != kClose)
        return false;
    // close() may be refused by the window's close event, yet the key still counts as handled.
    window->close();
    return true;
}

bool HandleStandardEditFieldEvent(QWidget* field, const QString& key, Qt::KeyboardModifiers modifiers) {
    VmFieldAccess access(field);
    // Built before the null check: a null widget yields no field, and IsField is false.
    if (!field || !access.IsField() || !isInFrontWindow(field))
        return false;
    switch (GetKeyCmd(key, modifiers)) {
    case kSelectAll:
        // For "hello", TextLength is 5, so the whole text is selected with Select(0, 5).
        access.Select(0, access.TextLength());
        return true;
    case kLeftToStart:
    case kUpToStart:
        access.Select(0, 0);
        return true;
    case kRightToEnd:
    case kDownToEnd:
        access.Select(access.TextLength(), 0);
        return true;
    case kSelectLeftFromStart:
    case kSelectUpFromStart:
        // With the caret or selection starting at 3, the text from 0 to 3 is selected.
        access.Select(0, access.SelectionStart());
        return true;
    case kSelectRightToEnd:
    case kSelectDownToEnd: {
        const int start = access.SelectionStart();
        // With "hello" and the caret at 3, Select(3, 2) selects to the end.
        access.Select(start, access.TextLength() - start);
        return true;
    }
    case kCopy:
        // A password field copies nothing but still consumes the key.
        if (access.MayCopy())
            QGuiApplication::clipboard()->setText(access.SelectedText());
        return true;
    case kCut:
        if (access.MayCopy())
            QGuiApplication::clipboard()->setText(access.SelectedText());
        // Cutting from a password field deletes the selection without copying it.
        access.ReplaceSelection(QString());
        return true;
    case kPaste: {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        // Only text is pasted; other clipboard content is ignored, yet the key is consumed.
        if (data && data->hasText())
            access.ReplaceSelection(data->text());
        return true;
    }
    default:
        return false;
    }
}

bool HandleStandardListboxEvent(QWidget*, const QString&, Qt::KeyboardModifiers) {
    // Lists take no standard command, so every key reaches the view's own handling.
    return false;
}

QWidget* GetFrontWindowSkippingGlobalFloaters() {
    const QList<QWidget*> windows = VmWindowRegistry::Instance().WindowsFrontToBack();
    for (QWidget* window : windows) {
        // Hidden windows and global floaters are skipped; when none is left the answer is nullptr.
        if (window->isVisible() && VmWindowRegistry::KindOf(window) != VmWindowKind::GlobalFloating)
            return window;
    }
    return nullptr;
}

bool IsFrontWindow(const QWidget* window) {
    const QWidget* front = GetFrontWindowSkippingGlobalFloaters();
    // A window attached to another (a drawer, a help panel: a tool window with a parent) is part of it, also
    // when it was the last to come to the front: the keys typed in the other window still act there.
    while (front && front != window && front->parentWidget() &&
           (VmWindowRegistry::KindOf(front) == VmWindowKind::Drawer || front->windowType() == Qt::Tool))
        front = front->parentWidget()->window();
    // When a drawer with a document window as its parent is in front, the loop climbs to the
    // document window, so IsFrontWindow is true for the document window.
    return front && front == window;
}

void Attach(QWidget* object) {
    // The filter is a child of the widget and is deleted with it. It sees only events sent to that
    // widget, not to its children.
    if (object)
        object->installEventFilter(new VmStandardKeyFilter(object));
}

} // namespace VmStandardEvent
