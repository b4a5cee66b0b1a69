#pragma once

#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <memory>

class PureActionDelegate;
class VmUpdateThrottle;

namespace Ui {
class SharesWindow;
}

// The hosts of the local network that share their collection, from the sharing manager's share list. A
// double-click opens the host's collection in a remote collection window and asks the host for it. While
// open, the window has the group's member list refreshed once a second. A change of the share list touches
// only the rows it changed; a flood of changes is shown a few times a second.
class SharesWindow : public QWidget {
    Q_OBJECT
public:
    // The shares window, made and shown when none exists.
    static SharesWindow* Instance();
    static SharesWindow* Existing();

    SharesWindow();
    ~SharesWindow() override;

    // One row per entry, the whole entry in the first column.
    void UpdateMemberList(const QStringList& entries);
    // "1" and "2" bring the list up to the share list (a flood of them a few times a second); anything else
    // changes nothing.
    void HandleAction(const QString& name);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Refresh();
    void OpenSelectedShare();
    void Event_Close();

    std::unique_ptr<Ui::SharesWindow> myUi;
    PureActionDelegate* myPureActionDelegate;
    VmUpdateThrottle* myRefresh = nullptr;
    QTimer myTimer1;
    // The revision of the manager's share list the rows show.
    quint64 myRevision = 0;
    bool myClosed = false;
};
