#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

// While alive, answers each network-disk password dialog that comes up modally: types the password into its
// field and presses OK (or Cancel when the password is empty), the way a user would. Counts the dialogs.
class VmDiskPasswordAnswerer final : public QObject {
    Q_OBJECT
public:
    explicit VmDiskPasswordAnswerer(const QString& password);

    void SetPassword(const QString& password) { myPassword = password; }
    int Asked() const { return myAsked; }

private:
    void Look();

    QString myPassword;
    QTimer myTimer;
    int myAsked = 0;
};
