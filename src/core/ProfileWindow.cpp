/*
 * Composes the system profile once, in the constructor, into a field the user copies from. The
 * shared window comes through Instance, and key presses go to the standard handling before the
 * widget's own.
 */
#include "core/ProfileWindow.h"

#include "ui_ProfileWindow.h"

#include "core/VmSharedWindow.h"
#include "core/VmStandardEvent.h"
#include "core/VmTools.h"

#include <QKeyEvent>

ProfileWindow::ProfileWindow()
    : myUi(std::make_unique<Ui::ProfileWindow>()) {
    myUi->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    myUi->StaticText1->setText(
        u"In case of problems, please copy the below Text in an email and send it to " +
        VmTools::SupportAddress() + u":");
    VmStandardEvent::Attach(myUi->SysDataField);
    myUi->SysDataField->setPlainText(VmTools::FillSystemData());
}

ProfileWindow::~ProfileWindow() = default;

ProfileWindow* ProfileWindow::Instance() {
    return VmSharedWindow<ProfileWindow>([] { return new ProfileWindow(); });
}

void ProfileWindow::keyPressEvent(QKeyEvent* event) {
    // Keys that the standard handling does not take fall through to QWidget.
    if (!VmStandardEvent::HandleStandardEvent(this, event))
        QWidget::keyPressEvent(event);
}
