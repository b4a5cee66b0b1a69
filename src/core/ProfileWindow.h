#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class ProfileWindow;
}

// "Prepare System Profile...": shows the system profile, composed when the window opens, for the user to
// copy into a mail to support.
class ProfileWindow : public QWidget {
    Q_OBJECT
public:
    // The shared window, created (and filled) on first use; it deletes itself when closed.
    static ProfileWindow* Instance();
    ~ProfileWindow() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    ProfileWindow();

    std::unique_ptr<Ui::ProfileWindow> myUi;
};
