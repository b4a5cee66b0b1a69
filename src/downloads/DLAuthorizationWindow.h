#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class DLAuthorizationWindow;
}

// Asks for a user name and a password when a server demands them, for the URL its caller names, and
// hands the answer to the caller (a VmAuthorizationCaller) before it closes. A new one for every demand.
class DLAuthorizationWindow : public QDialog {
    Q_OBJECT
public:
    explicit DLAuthorizationWindow(QObject* caller, QWidget* parent = nullptr);
    ~DLAuthorizationWindow() override;

    void PerformAutorize();
    void CancelAuthorize();

protected:
    // Escape answers like Cancel; the close box closes without an answer.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Answer(bool tryAgain, const QString& user, const QString& password);

    std::unique_ptr<Ui::DLAuthorizationWindow> myUi;
    QPointer<QObject> myCaller;
    bool myClosingByBox = false;
};
