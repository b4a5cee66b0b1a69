/*
 * Tests VmStandardEvent and VmWindowRegistry. VmStandardEvent maps a key string and modifiers to a
 * command number and applies standard key commands to the object that received them.
 * VmWindowRegistry classifies windows and keeps their front-to-back order. GetKeyCmd and KeyText
 * are checked as plain functions of their input. HandleStandardEvent is checked on line fields, a
 * multi-line editor, lists, plain objects and null, and reports whether it consumed the key. The
 * window tests build real, shown windows through VmTestWindow and rely on the registry to pick the
 * front window, skipping hidden windows and always-on-top tool windows.
 */
#include "core/VmStandardEvent.h"

#include "platform/VmWindowRegistry.h"
#include "support/VmTestPrograms.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

namespace {
// The test names call Control "cmd"; every command below is triggered with Control, plus Shift
// where needed.
const Qt::KeyboardModifiers kCmd = Qt::ControlModifier;
const Qt::KeyboardModifiers kShiftCmd = Qt::ControlModifier | Qt::ShiftModifier;
// Arrow keys travel as the control characters 28 to 31, the same text KeyText returns for
// Qt::Key_Left and Qt::Key_Down in keyTextOfEvents.
const QString kLeft(QChar(28));
const QString kRight(QChar(29));
const QString kUp(QChar(30));
const QString kDown(QChar(31));

// A shown window holding one line field and one list.
struct VmTestWindow {
    // Builds a top-level window whose layout makes the field and the list its children. flags lets
    // a test create tool or stay-on-top windows, which the registry classifies differently.
    explicit VmTestWindow(Qt::WindowFlags flags = {}) {
        window = new QWidget(nullptr, flags);
        auto* layout = new QVBoxLayout(window);
        field = new QLineEdit(window);
        list = new QListWidget(window);
        layout->addWidget(field);
        layout->addWidget(list);
        // With this attribute, closing the window through a standard command destroys it, and the
        // tests observe that as the QPointer turning null.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
    }
    // Deleting through the QPointer avoids a double delete: if the window was already destroyed on
    // close, data() is null, and deleting null does nothing.
    ~VmTestWindow() { delete window.data(); }
    QPointer<QWidget> window;
    // The field and the list are owned by window through Qt parent-child ownership, so they dangle
    // once the window is gone.
    QLineEdit* field;
    QListWidget* list;
};
} // namespace

class TestVmStandardEvent : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keyCommands_data();
    void keyCommands();
    void keyTextOfEvents_data();
    void keyTextOfEvents();
    void windowKinds();
    void closeOnlyFrontWindow();
    void globalFloatersDoNotCount();
    void menusAreNoWindows();
    void fieldCommands_data();
    void fieldCommands();
    void clipboard();
    void realKeysOnAttachedField();
    void multiLineField();
    void listsAndOthersNeverHandle();
};

// -1 means GetKeyCmd finds no command. Letters must be lower case, so Shift-Ctrl-W and Ctrl-A
// typed as a capital give -1. Arrows need Ctrl, and adding Shift selects a second set of numbers.
// Escape maps the same with or without modifiers. Backspace gives 6 with or without Ctrl, while
// forward delete gives 6 alone but a different number with Ctrl. Alt is ignored.
void TestVmStandardEvent::keyCommands_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("command");
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    QTest::newRow("escape") << QString(QChar(27)) << none << 301;
    QTest::newRow("escape with cmd") << QString(QChar(27)) << kShiftCmd << 301;
    QTest::newRow("cmd-w") << QStringLiteral("w") << kCmd << 300;
    QTest::newRow("w alone") << QStringLiteral("w") << none << -1;
    QTest::newRow("cmd-W capital") << QStringLiteral("W") << kShiftCmd << -1;
    QTest::newRow("shift-cmd-left") << kLeft << kShiftCmd << 201;
    QTest::newRow("cmd-left") << kLeft << kCmd << 101;
    QTest::newRow("shift-left") << kLeft << shift << -1;
    QTest::newRow("shift-cmd-right") << kRight << kShiftCmd << 202;
    QTest::newRow("cmd-right") << kRight << kCmd << 102;
    QTest::newRow("shift-cmd-down") << kDown << kShiftCmd << 200;
    QTest::newRow("cmd-down") << kDown << kCmd << 100;
    QTest::newRow("shift-cmd-up") << kUp << kShiftCmd << 204;
    QTest::newRow("cmd-up") << kUp << kCmd << 103;
    QTest::newRow("up alone") << kUp << none << -1;
    QTest::newRow("cmd-c") << QStringLiteral("c") << kCmd << 50;
    QTest::newRow("cmd-x") << QStringLiteral("x") << kCmd << 51;
    QTest::newRow("cmd-v") << QStringLiteral("v") << kCmd << 52;
    QTest::newRow("cmd-m") << QStringLiteral("m") << kCmd << 303;
    QTest::newRow("cmd-a") << QStringLiteral("a") << kCmd << 220;
    QTest::newRow("cmd-A capital") << QStringLiteral("A") << kCmd << -1;
    QTest::newRow("cmd-forward delete") << QString(QChar(127)) << kCmd << 210;
    QTest::newRow("forward delete") << QString(QChar(127)) << none << 6;
    QTest::newRow("backspace") << QString(QChar(8)) << none << 6;
    QTest::newRow("cmd-backspace") << QString(QChar(8)) << kCmd << 6;
    QTest::newRow("alt ignored") << QStringLiteral("c") << (kCmd | Qt::AltModifier) << 50;
    QTest::newRow("other key") << QStringLiteral("q") << kCmd << -1;
    QTest::newRow("return") << QStringLiteral("\r") << none << -1;
    // An empty key string must give -1 even with Ctrl held.
    QTest::newRow("empty") << QString() << kCmd << -1;
}

void TestVmStandardEvent::keyCommands() {
    QFETCH(QString, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, command);
    QCOMPARE(VmStandardEvent::GetKeyCmd(key, modifiers), command);
}

void TestVmStandardEvent::keyTextOfEvents_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::newRow("ctrl-w") << int(Qt::Key_W) << kCmd << QStringLiteral("w");
    QTest::newRow("shift-ctrl-w") << int(Qt::Key_W) << kShiftCmd << QStringLiteral("W");
    QTest::newRow("left") << int(Qt::Key_Left) << kCmd << kLeft;
    QTest::newRow("down") << int(Qt::Key_Down) << kCmd << kDown;
    QTest::newRow("delete") << int(Qt::Key_Delete) << Qt::KeyboardModifiers() << QString(QChar(127));
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << Qt::KeyboardModifiers() << QString(QChar(8));
}

void TestVmStandardEvent::keyTextOfEvents() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, text);
    // The event is built with empty text, so KeyText must derive the string from the key code and
    // Shift. Key_W gives w, or W with Shift; arrows and the delete keys give their control
    // characters.
    const QKeyEvent event(QEvent::KeyPress, key, modifiers, QString());
    QCOMPARE(VmStandardEvent::KeyText(&event), text);
}

// KindOf classifies by widget setup. A plain top-level widget is Document, a window-modal dialog
// with a parent is Sheet, an application-modal dialog is Modal, and a Tool child is Floating until
// SetKind overrides it with Drawer.
void TestVmStandardEvent::windowKinds() {
    QWidget document;
    QCOMPARE(VmWindowRegistry::KindOf(&document), VmWindowKind::Document);
    QDialog sheet(&document);
    sheet.setWindowModality(Qt::WindowModal);
    QCOMPARE(VmWindowRegistry::KindOf(&sheet), VmWindowKind::Sheet);
    QDialog modal;
    modal.setWindowModality(Qt::ApplicationModal);
    QCOMPARE(VmWindowRegistry::KindOf(&modal), VmWindowKind::Modal);
    QWidget drawer(&document, Qt::Tool);
    QCOMPARE(VmWindowRegistry::KindOf(&drawer), VmWindowKind::Floating);
    VmWindowRegistry::SetKind(&drawer, VmWindowKind::Drawer);
    QCOMPARE(VmWindowRegistry::KindOf(&drawer), VmWindowKind::Drawer);
}

void TestVmStandardEvent::closeOnlyFrontWindow() {
    VmTestWindow back;
    VmTestWindow front;
    // The window constructed last is shown last, so it is in front.
    QCOMPARE(VmStandardEvent::GetFrontWindowSkippingGlobalFloaters(), front.window.data());
    // A command aimed at a window that is not in front is refused, and that window stays open.
    QVERIFY(!VmStandardEvent::HandleStandardEvent(back.window, QStringLiteral("w"), kCmd));
    QVERIFY(back.window->isVisible());
    // Ctrl-Q maps to no command, so nothing happens even on the front window.
    QVERIFY(!VmStandardEvent::HandleStandardEvent(front.window, QStringLiteral("q"), kCmd));
    // Ctrl-W on the front window is handled and closes it. The delete-on-close happens later
    // through the event loop, so QTRY_VERIFY waits for the QPointer to clear.
    QVERIFY(VmStandardEvent::HandleStandardEvent(front.window, QStringLiteral("w"), kCmd));
    QTRY_VERIFY(front.window.isNull());
    // Now the other window is in front, and activating a window brings it forward too.
    QCOMPARE(VmStandardEvent::GetFrontWindowSkippingGlobalFloaters(), back.window.data());
    // A third window is shown on top, and activating back must then move it ahead of it again.
    // QTRY_COMPARE waits because the activation may only arrive through the event loop.
    VmTestWindow third;
    back.window->activateWindow();
    QTRY_COMPARE(VmStandardEvent::GetFrontWindowSkippingGlobalFloaters(), back.window.data());
}

void TestVmStandardEvent::globalFloatersDoNotCount() {
    VmTestWindow document;
    // A tool window without stay-on-top is an ordinary Floating window and does count as the front
    // window.
    VmTestWindow floating(Qt::Tool);
    QCOMPARE(VmWindowRegistry::KindOf(floating.window), VmWindowKind::Floating);
    QCOMPARE(VmStandardEvent::GetFrontWindowSkippingGlobalFloaters(), floating.window.data());
    // Once hidden, the tool window no longer takes part in the front-window search.
    floating.window->hide();
    // Tool plus stay-on-top makes a GlobalFloating window, which the front search skips, so
    // document stays in front.
    VmTestWindow hotKey(Qt::Tool | Qt::WindowStaysOnTopHint);
    QCOMPARE(VmWindowRegistry::KindOf(hotKey.window), VmWindowKind::GlobalFloating);
    hotKey.field->setText(QStringLiteral("abc"));
    QCOMPARE(VmStandardEvent::GetFrontWindowSkippingGlobalFloaters(), document.window.data());
    // Commands inside a global floater are refused: Ctrl-A leaves no selection, and below, Ctrl-W
    // leaves the window open.
    QVERIFY(!VmStandardEvent::HandleStandardEvent(hotKey.field, QStringLiteral("a"), kCmd));
    QVERIFY(!hotKey.field->hasSelectedText());
    QVERIFY(!VmStandardEvent::HandleStandardEvent(hotKey.window, QStringLiteral("w"), kCmd));
    QVERIFY(hotKey.window->isVisible());
    // With every other window hidden there is no front window, and then even the document's own
    // field handles nothing.
    document.window->hide();
    QCOMPARE(VmStandardEvent::GetFrontWindowSkippingGlobalFloaters(), nullptr);
    QVERIFY(!VmStandardEvent::HandleStandardEvent(document.field, QStringLiteral("a"), kCmd));
}

// A menu that opened last must not take the front window's place, or the keys stop working after every menu.
void TestVmStandardEvent::menusAreNoWindows() {
    VmTestWindow document;
    QMenu menu;
    menu.addAction(QStringLiteral("Item"));
    // QTRY_VERIFY gives the popup time to become visible before it is hidden again.
    menu.popup(QPoint(10, 10));
    QTRY_VERIFY(menu.isVisible());
    menu.hide();
    QCOMPARE(VmStandardEvent::GetFrontWindowSkippingGlobalFloaters(), document.window.data());
    // The menu must not even appear in the registry's front-to-back list.
    QVERIFY(!VmWindowRegistry::Instance().WindowsFrontToBack().contains(&menu));
}

void TestVmStandardEvent::fieldCommands_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("selectionStart"); // before: caret or selection start
    QTest::addColumn<int>("selectionLength");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<int>("start"); // after
    QTest::addColumn<int>("length");
    // The text is "0123456789".
    QTest::newRow("select all") << QStringLiteral("a") << kCmd << 4 << 0 << true << 0 << 10;
    QTest::newRow("caret to start, left") << kLeft << kCmd << 4 << 2 << true << 0 << 0;
    QTest::newRow("caret to start, up") << kUp << kCmd << 4 << 0 << true << 0 << 0;
    QTest::newRow("caret to end, right") << kRight << kCmd << 4 << 2 << true << 10 << 0;
    QTest::newRow("caret to end, down") << kDown << kCmd << 4 << 0 << true << 10 << 0;
    // With Shift the selection stretches to the start or the end, anchored at the caret or at the
    // existing selection start. Caret 5 gives 0 to 5; selection 5 to 8 selected toward the start
    // again gives 0 to 5. Caret 3 toward the end gives 3 plus 7 characters.
    QTest::newRow("select from start") << kLeft << kShiftCmd << 5 << 0 << true << 0 << 5;
    QTest::newRow("select from start, up") << kUp << kShiftCmd << 5 << 3 << true << 0 << 5;
    QTest::newRow("select to end") << kRight << kShiftCmd << 3 << 0 << true << 3 << 7;
    QTest::newRow("select to end, down") << kDown << kShiftCmd << 3 << 2 << true << 3 << 7;
    // Escape has a command number in GetKeyCmd, but a field does not handle it, so nothing moves.
    QTest::newRow("escape not handled")
        << QString(QChar(27)) << Qt::KeyboardModifiers() << 4 << 0 << false << 4 << 0;
    QTest::newRow("return not handled")
        << QStringLiteral("\r") << Qt::KeyboardModifiers() << 4 << 0 << false << 4 << 0;
    // Ctrl-W is not handled by a field when passed to HandleStandardEvent directly.
    QTest::newRow("cmd-w not a field command") << QStringLiteral("w") << kCmd << 4 << 0 << false << 4 << 0;
}

void TestVmStandardEvent::fieldCommands() {
    QFETCH(QString, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, selectionStart);
    QFETCH(int, selectionLength);
    QFETCH(bool, handled);
    QFETCH(int, start);
    QFETCH(int, length);
    VmTestWindow window;
    window.field->setText(QStringLiteral("0123456789"));
    // A row with length 0 places a bare caret with setCursorPosition instead of making an empty
    // selection.
    if (selectionLength > 0)
        window.field->setSelection(selectionStart, selectionLength);
    else
        window.field->setCursorPosition(selectionStart);
    QCOMPARE(VmStandardEvent::HandleStandardEvent(window.field, key, modifiers), handled);
    // Without a selection the start is read from the caret, and the selected length counts as 0.
    const int actualStart =
        window.field->hasSelectedText() ? window.field->selectionStart() : window.field->cursorPosition();
    QCOMPARE(actualStart, start);
    QCOMPARE(int(window.field->selectedText().size()), length);
    // None of these commands may change the text itself.
    QCOMPARE(window.field->text(), QStringLiteral("0123456789"));
}

void TestVmStandardEvent::clipboard() {
    VmTestWindow window;
    QClipboard* clipboard = QGuiApplication::clipboard();
    window.field->setText(QStringLiteral("hello world"));
    // Selects "world": five characters starting at index 6.
    window.field->setSelection(6, 5);
    QVERIFY(VmStandardEvent::HandleStandardEvent(window.field, QStringLiteral("c"), kCmd));
    QCOMPARE(clipboard->text(), QStringLiteral("world"));
    QCOMPARE(window.field->text(), QStringLiteral("hello world"));
    window.field->setSelection(0, 6);
    // Cut copies "hello " with its trailing space and removes it from the field.
    QVERIFY(VmStandardEvent::HandleStandardEvent(window.field, QStringLiteral("x"), kCmd));
    QCOMPARE(clipboard->text(), QStringLiteral("hello "));
    QCOMPARE(window.field->text(), QStringLiteral("world"));
    window.field->setSelection(0, 5);
    // Paste replaces the selected "world" with the clipboard text.
    QVERIFY(VmStandardEvent::HandleStandardEvent(window.field, QStringLiteral("v"), kCmd));
    QCOMPARE(window.field->text(), QStringLiteral("hello "));
    // An empty clipboard changes nothing, and the key still counts as handled.
    clipboard->clear();
    window.field->selectAll();
    QVERIFY(VmStandardEvent::HandleStandardEvent(window.field, QStringLiteral("v"), kCmd));
    QCOMPARE(window.field->text(), QStringLiteral("hello "));
    // A read-only field copies but keeps its text.
    window.field->setReadOnly(true);
    window.field->selectAll();
    QVERIFY(VmStandardEvent::HandleStandardEvent(window.field, QStringLiteral("x"), kCmd));
    QCOMPARE(clipboard->text(), QStringLiteral("hello "));
    QCOMPARE(window.field->text(), QStringLiteral("hello "));
    // A password field keeps its secret off the clipboard; cut still removes the selection.
    window.field->setReadOnly(false);
    window.field->setText(QStringLiteral("s3cret"));
    // Both password echo modes refuse to copy but still report the key as handled, so the
    // clipboard keeps the earlier text.
    for (const QLineEdit::EchoMode mode : {QLineEdit::Password, QLineEdit::PasswordEchoOnEdit}) {
        window.field->setEchoMode(mode);
        window.field->selectAll();
        QVERIFY(VmStandardEvent::HandleStandardEvent(window.field, QStringLiteral("c"), kCmd));
        QCOMPARE(clipboard->text(), QStringLiteral("hello "));
    }
    window.field->selectAll();
    QVERIFY(VmStandardEvent::HandleStandardEvent(window.field, QStringLiteral("x"), kCmd));
    QCOMPARE(clipboard->text(), QStringLiteral("hello "));
    QCOMPARE(window.field->text(), QString());
}

void TestVmStandardEvent::realKeysOnAttachedField() {
    VmTestWindow window;
    // Both the field and its window are attached, and from here on keys arrive as real key events
    // through QTest rather than through direct HandleStandardEvent calls.
    VmStandardEvent::Attach(window.field);
    VmStandardEvent::Attach(window.window);
    window.field->setText(QStringLiteral("0123456789"));
    window.field->setCursorPosition(5);
    // A real Key_Left with Ctrl and Shift must act like kLeft and select from caret 5 to the
    // start, "01234".
    QTest::keyClick(window.field, Qt::Key_Left, kShiftCmd);
    QCOMPARE(window.field->selectedText(), QStringLiteral("01234"));
    window.field->setCursorPosition(3);
    QTest::keyClick(window.field, Qt::Key_Right, kShiftCmd);
    QCOMPARE(window.field->selectedText(), QStringLiteral("3456789"));
    QTest::keyClick(window.field, Qt::Key_C, kCmd);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("3456789"));
    QTest::keyClick(window.field, Qt::Key_X, kCmd);
    QCOMPARE(window.field->text(), QStringLiteral("012"));
    // Ctrl-Left moves the caret to 0, so the paste below inserts at the front: "3456789" followed
    // by "012".
    QTest::keyClick(window.field, Qt::Key_Left, kCmd);
    QCOMPARE(window.field->cursorPosition(), 0);
    QTest::keyClick(window.field, Qt::Key_V, kCmd);
    QCOMPARE(window.field->text(), QStringLiteral("3456789012"));
    QTest::keyClick(window.field, Qt::Key_A, kCmd);
    QCOMPARE(window.field->selectedText(), QStringLiteral("3456789012"));
    // Keys that are no standard command still reach the field.
    QTest::keyClick(window.field, Qt::Key_Q);
    QCOMPARE(window.field->text(), QStringLiteral("q"));
    // Ctrl-W in the field goes on to its window, which closes.
    QTest::keyClick(window.field, Qt::Key_W, kCmd);
    QTRY_VERIFY(window.window.isNull());
}

void TestVmStandardEvent::multiLineField() {
    VmTestWindow window;
    auto* text = new QPlainTextEdit(window.window);
    window.window->layout()->addWidget(text);
    text->setPlainText(QStringLiteral("line one\nline two"));
    QTextCursor cursor = text->textCursor();
    // Position 5 is just after "line " on the first line.
    cursor.setPosition(5);
    text->setTextCursor(cursor);
    // Shift-Ctrl-Down selects to the end of the document, not just the next line. The text is 17
    // characters: 8, a newline and 8.
    QVERIFY(VmStandardEvent::HandleStandardEvent(text, kDown, kShiftCmd));
    QCOMPARE(text->textCursor().selectionStart(), 5);
    QCOMPARE(text->textCursor().selectionEnd(), 17);
    QVERIFY(VmStandardEvent::HandleStandardEvent(text, QStringLiteral("c"), kCmd));
    // The copied text keeps the newline between "one" and "line two".
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("one\nline two"));
    QVERIFY(VmStandardEvent::HandleStandardEvent(text, QStringLiteral("a"), kCmd));
    // Select all covers all 17 characters, newline included.
    QCOMPARE(text->textCursor().selectionEnd() - text->textCursor().selectionStart(), 17);
}

// Lists, objects that are not widgets, and null are refused for window, field and arrow commands
// alike. The window staying visible shows that Ctrl-W on the list did not reach it.
void TestVmStandardEvent::listsAndOthersNeverHandle() {
    VmTestWindow window;
    const QStringList keys = {QStringLiteral("w"), QStringLiteral("a"), QStringLiteral("c"), kLeft};
    for (const QString& key : keys) {
        QVERIFY(!VmStandardEvent::HandleStandardEvent(window.list, key, kCmd));
        QObject plain;
        QVERIFY(!VmStandardEvent::HandleStandardEvent(&plain, key, kCmd));
        QVERIFY(!VmStandardEvent::HandleStandardEvent(nullptr, key, kCmd));
    }
    QVERIFY(window.window->isVisible());
}

VORL_TEST_MAIN(TestVmStandardEvent)
#include "TestVmStandardEvent.moc"
