#pragma once

#include "core/VmLogManager.h"

#include <QWidget>

#include <memory>

namespace Ui {
class VmLogWindow;
}
class QTimer;
class VmLogListModel;

// "Logging": a floating window that lists the application log with time, severity, source and message,
// follows it by polling once a second, and empties it with "Clear Log". It reads the registered log
// manager and shows a copy of the entries taken at its last refresh.
class VmLogWindow : public QWidget {
    Q_OBJECT
public:
    // The shared window, created (and filled) on first use; it deletes itself when closed.
    static VmLogWindow* Instance();
    ~VmLogWindow() override;

    // Rebuilds the list from the whole log.
    void FillLogListBox();
    // The once-a-second poll: refills when the log's count changed since the last poll.
    void Timer1_Action();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    VmLogWindow();
    void BevelButton1_Action();

    std::unique_ptr<Ui::VmLogWindow> myUi;
    VmLogListModel* myModel;
    QTimer* myTimer;
    int myLastLogMessagecount = 0;
};
