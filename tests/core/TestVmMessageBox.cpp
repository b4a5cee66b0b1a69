/*
 * Checks how VmBuildMessageBox turns a VmDialogRequest into a QMessageBox, and how VmPressedButton
 * maps the clicked button back to a VmDialogButton. The boxes are built and inspected but never
 * run, so a press is simulated with QAbstractButton::click and the answer is read straight
 * afterwards. buttons is data-driven: each row names the caption to click and the answer expected.
 * texts checks the icon mapping, plain-text display, line-ending conversion and a box with a
 * single button.
 */
#include "platform/VmDialogService.h"
#include "support/VmTestPrograms.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>

// The program's own message boxes, looked at without showing them.
class TestVmMessageBox : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void buttons_data();
    void buttons();
    void texts();
};

void TestVmMessageBox::buttons_data() {
    QTest::addColumn<QString>("pressedCaption"); // empty: closed without a button
    QTest::addColumn<int>("answer");
    QTest::newRow("action") << QStringLiteral("OK") << int(VmDialogButton::Action);
    QTest::newRow("cancel") << QStringLiteral("Cancel") << int(VmDialogButton::Cancel);
    QTest::newRow("alternate") << QStringLiteral("Don't save") << int(VmDialogButton::Alternate);
    QTest::newRow("none") << QString() << int(VmDialogButton::None);
}

void TestVmMessageBox::buttons() {
    QFETCH(QString, pressedCaption);
    QFETCH(int, answer);
    VmDialogRequest request;
    request.icon = VmDialogIcon::Question;
    request.message = QStringLiteral("Save?");
    request.actionCaption = QStringLiteral("OK");
    request.cancelCaption = QStringLiteral("Cancel");
    request.alternateCaption = QStringLiteral("Don't save");
    // Three captions are set, so the box must hold exactly three buttons. The captions are sorted
    // before comparing, so only their set is checked and not the order box->buttons() returns.
    const std::unique_ptr<QMessageBox> box = VmBuildMessageBox(request);
    QStringList captions;
    const QList<QAbstractButton*> buttons = box->buttons();
    for (QAbstractButton* button : buttons)
        captions.append(button->text());
    captions.sort();
    QCOMPARE(captions,
             (QStringList{QStringLiteral("Cancel"), QStringLiteral("Don't save"), QStringLiteral("OK")}));
    QCOMPARE(box->defaultButton()->text(), QStringLiteral("OK"));
    QCOMPARE(box->escapeButton()->text(), QStringLiteral("Cancel"));
    for (QAbstractButton* button : buttons) {
        // With the empty caption of the "none" row no button matches, so nothing is clicked and
        // VmPressedButton must report None.
        if (button->text() == pressedCaption)
            button->click();
    }
    QCOMPARE(int(VmPressedButton(*box)), answer);
}

void TestVmMessageBox::texts() {
    VmDialogRequest request;
    request.icon = VmDialogIcon::Caution;
    // The carriage return must come out as a newline. Plain-text format keeps the bold tags as
    // literal characters instead of treating them as markup.
    request.message = QStringLiteral("<b>Line one</b>\rLine two");
    request.actionCaption = QStringLiteral("OK");
    const std::unique_ptr<QMessageBox> box = VmBuildMessageBox(request);
    QCOMPARE(box->icon(), QMessageBox::Warning);
    QCOMPARE(box->textFormat(), Qt::PlainText);
    QCOMPARE(box->text(), QStringLiteral("<b>Line one</b>\nLine two"));
    QVERIFY(box->informativeText().isEmpty());
    QCOMPARE(box->buttons().size(), 1);
    // A one-button box may have no escape button at all; if it has one, it must be the OK button.
    QVERIFY(!box->escapeButton() || box->escapeButton()->text() == QStringLiteral("OK"));
}

VORL_TEST_MAIN(TestVmMessageBox)
#include "TestVmMessageBox.moc"
