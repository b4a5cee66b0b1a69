/*
 * Polls every 10 ms for a visible modal widget named DiskPasswordWindow, types the password into
 * its PasswordField and clicks OK, or clicks Cancel when the password is empty or the field is
 * absent.
 */
#include "support/VmDiskPasswordAnswerer.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

VmDiskPasswordAnswerer::VmDiskPasswordAnswerer(const QString& password)
    : myPassword(password) {
    myTimer.setInterval(10);
    connect(&myTimer, &QTimer::timeout, this, &VmDiskPasswordAnswerer::Look);
    myTimer.start();
}

void VmDiskPasswordAnswerer::Look() {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog || dialog->objectName() != QStringLiteral("DiskPasswordWindow") || !dialog->isVisible()) {
        return;
    }
    // Counted before the answer, so a cancelled dialog counts too, and a dialog still shown at the
    // next tick counts again.
    ++myAsked;
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("PasswordField"));
    if (myPassword.isEmpty() || !field) {
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("CancelButton")), Qt::LeftButton);
        return;
    }
    field->setText(myPassword);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("OKButton")), Qt::LeftButton);
}
