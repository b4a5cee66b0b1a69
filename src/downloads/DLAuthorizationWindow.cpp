/*
 * Shows the URL its caller names, reads a user name and a password, and hands the answer to the
 * caller before the dialog closes. OK answers with the typed fields and asks to try again. Cancel
 * and Escape answer with empty fields and ask to stop. The close box closes without any answer.
 */
#include "downloads/DLAuthorizationWindow.h"

#include "core/VmStandardEvent.h"
#include "downloads/VmAuthorizationCaller.h"
#include "ui_DLAuthorizationWindow.h"
#include "widgets/VmShortText.h"

#include <QCloseEvent>

DLAuthorizationWindow::DLAuthorizationWindow(QObject* caller, QWidget* parent)
    : QDialog(parent)
    , myUi(std::make_unique<Ui::DLAuthorizationWindow>())
    , myCaller(caller) {
    myUi->setupUi(this);
    setObjectName(QStringLiteral("DLAuthorizationWindow"));
    // A caller that is not a VmAuthorizationCaller leaves the address line as the form built it.
    if (auto* asker = dynamic_cast<VmAuthorizationCaller*>(caller)) {
        VmShowAddressLine(myUi->URLField, asker->AuthorizationURL());
    }
    VmStandardEvent::Attach(myUi->UIDField);
    VmStandardEvent::Attach(myUi->PasswordField);
    connect(myUi->PushButton1, &QPushButton::clicked, this, &DLAuthorizationWindow::PerformAutorize);
    connect(myUi->PushButton2, &QPushButton::clicked, this, &DLAuthorizationWindow::CancelAuthorize);
}

DLAuthorizationWindow::~DLAuthorizationWindow() = default;

void DLAuthorizationWindow::Answer(bool tryAgain, const QString& user, const QString& password) {
    // The caller is held through a QPointer, so a caller deleted while the dialog is open gets no
    // answer and nothing is called on it.
    if (auto* asker = dynamic_cast<VmAuthorizationCaller*>(myCaller.data())) {
        asker->SetUserIDAndPassword(tryAgain, user, password);
    }
}

void DLAuthorizationWindow::PerformAutorize() {
    Answer(true, myUi->UIDField->text(), myUi->PasswordField->text());
    accept();
}

void DLAuthorizationWindow::CancelAuthorize() {
    Answer(false, QString(), QString());
    QDialog::reject();
}

// QDialog::closeEvent calls reject while the flag is set, and this path closes without answering.
// Every other reject, such as Escape, goes through CancelAuthorize and answers "stop".
void DLAuthorizationWindow::reject() {
    if (myClosingByBox) {
        QDialog::reject();
        return;
    }
    CancelAuthorize();
}

void DLAuthorizationWindow::closeEvent(QCloseEvent* event) {
    // The flag is set only for the length of the base handler, so a later Escape answers again.
    myClosingByBox = true;
    QDialog::closeEvent(event);
    myClosingByBox = false;
}
