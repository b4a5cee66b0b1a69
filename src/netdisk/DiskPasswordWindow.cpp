#include "netdisk/DiskPasswordWindow.h"

#include "ui_DiskPasswordWindow.h"

#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QUrl>

DiskPasswordWindow::DiskPasswordWindow(const QString& account, const QString& url, QWidget* parent)
    : QDialog(parent)
    , myUi(std::make_unique<Ui::DiskPasswordWindow>()) {
    myUi->setupUi(this);
    myUi->MessageText->setText(QStringLiteral("Please enter the password of the account \"") + account +
                               QStringLiteral("\" on"));
    ShowAddress(url);
    myUi->UnencryptedNote->setVisible(
        QUrl(url).scheme().compare(QStringLiteral("http"), Qt::CaseInsensitive) == 0);
    connect(myUi->OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(myUi->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

DiskPasswordWindow::~DiskPasswordWindow() = default;

void DiskPasswordWindow::ShowAddress(const QString& url) {
    // Wrapped with the sentence, an address breaks after "http://" and no longer reads as one: it takes a
    // line of its own, the dialog widens for it as far as the screen allows, and one wider still is
    // shortened in its middle, whole in its tool tip.
    QLabel* address = myUi->AddressText;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QMargins margins = layout()->contentsMargins();
    const int room =
        (screen ? screen->availableGeometry().width() * 9 / 10 : 1000) - margins.left() - margins.right();
    const QFontMetrics metrics(address->font());
    address->setText(metrics.horizontalAdvance(url) <= room ? url
                                                            : metrics.elidedText(url, Qt::ElideMiddle, room));
    address->setToolTip(url);
}

QString DiskPasswordWindow::Password() const {
    return myUi->PasswordField->text();
}

std::optional<QString> DiskPasswordWindow::Ask(const QString& account, const QString& url) {
    QPointer<DiskPasswordWindow> dialog = new DiskPasswordWindow(account, url);
    const int answer = dialog->exec();
    if (!dialog) {
        return std::nullopt;
    }
    std::optional<QString> password;
    if (answer == QDialog::Accepted) {
        password = dialog->Password();
    }
    delete dialog.data();
    return password;
}
