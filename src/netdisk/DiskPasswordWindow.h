#pragma once

#include <QDialog>
#include <QString>

#include <memory>
#include <optional>

namespace Ui {
class DiskPasswordWindow;
}

// Asks for the password of a network disk account, modally. The password is handed to the caller only; the
// dialog stores nothing. For an http:// address it says that the password travels unencrypted.
class DiskPasswordWindow : public QDialog {
    Q_OBJECT
public:
    DiskPasswordWindow(const QString& account, const QString& url, QWidget* parent = nullptr);
    ~DiskPasswordWindow() override;

    QString Password() const;

    // The password typed, or none when the user cancelled.
    static std::optional<QString> Ask(const QString& account, const QString& url);

private:
    std::unique_ptr<Ui::DiskPasswordWindow> myUi;
};
