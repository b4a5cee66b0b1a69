/*
 * Asks modally for a network disk account's password. The constructor fills the generated form
 * with the account and address, shows the unencrypted note by the address's scheme, and wires OK
 * and Cancel to accept and reject. Ask builds a parentless dialog, runs it and reads the field
 * only when it was accepted.
 */
#include "netdisk/DiskPasswordWindow.h"

#include "ui_DiskPasswordWindow.h"
#include "widgets/VmShortText.h"

#include <QPointer>
#include <QUrl>

DiskPasswordWindow::DiskPasswordWindow(const QString& account, const QString& url, QWidget* parent)
    : QDialog(parent)
    , myUi(std::make_unique<Ui::DiskPasswordWindow>()) {
    myUi->setupUi(this);
    myUi->MessageText->setText(QStringLiteral("Please enter the password of the account \"") + account +
                               QStringLiteral("\" on"));
    VmShowAddressLine(myUi->AddressText, url);
    myUi->UnencryptedNote->setVisible(
        QUrl(url).scheme().compare(QStringLiteral("http"), Qt::CaseInsensitive) == 0);
    connect(myUi->OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(myUi->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

DiskPasswordWindow::~DiskPasswordWindow() = default;

QString DiskPasswordWindow::Password() const {
    return myUi->PasswordField->text();
}

std::optional<QString> DiskPasswordWindow::Ask(const QString& account, const QString& url) {
    QPointer<DiskPasswordWindow> dialog = new DiskPasswordWindow(account, url);
    const int answer = dialog->exec();
    // The guarded pointer is null if the dialog was destroyed during exec; the caller then gets no
    // password, as for Cancel.
    if (!dialog) {
        return std::nullopt;
    }
    std::optional<QString> password;
    if (answer == QDialog::Accepted) {
        password = dialog->Password();
    }
    // The dialog has no parent, so nothing else deletes it.
    delete dialog.data();
    return password;
}
