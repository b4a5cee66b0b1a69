/*
 * Builds the placeholder prompt from its form and keeps the answer only in the value field: the
 * caller sets the label, shows the prompt, then reads GetValue once the modal run ends.
 */
#include "collection_window/ValueRequestWindow.h"

#include "core/VmOwnerTitle.h"
#include "core/VmSharedWindow.h"
#include "core/VmStandardEvent.h"
#include "widgets/VmLayoutFont.h"

#include "ui_ValueRequestWindow.h"

ValueRequestWindow::ValueRequestWindow()
    : myUi(std::make_unique<Ui::ValueRequestWindow>()) {
    myUi->setupUi(this);
    VmUseLayoutFont(this);
    VmOwnerTitle::Follow(this, QStringLiteral("Vorl"));
    VmStandardEvent::Attach(myUi->ValueField);
    connect(myUi->PushButton1, &QPushButton::clicked, this, &ValueRequestWindow::PushButton1_Action);
    connect(myUi->PushButton2, &QPushButton::clicked, this, &ValueRequestWindow::PushButton2_Action);
    // Escape and the window's close button count as Cancel.
    connect(this, &QDialog::rejected, this, [this] { myUi->ValueField->clear(); });
}

ValueRequestWindow::~ValueRequestWindow() = default;

ValueRequestWindow* ValueRequestWindow::Instance() {
    return VmSharedWindow<ValueRequestWindow>([] { return new ValueRequestWindow; });
}

void ValueRequestWindow::SetValueName(const QString& label) {
    myUi->ValueNameField->setText(label);
}

QString ValueRequestWindow::GetValue() const {
    return myUi->ValueField->text();
}

void ValueRequestWindow::ShowModalWithin(QWidget* window) {
    RunModal(*this, window);
}

void ValueRequestWindow::PushButton1_Action() {
    hide();
}

// Cancel clears the field before hiding because the caller reads it only after the prompt is
// hidden, and empty means no value; OK just hides and keeps the typed text.
void ValueRequestWindow::PushButton2_Action() {
    myUi->ValueField->clear();
    hide();
}
