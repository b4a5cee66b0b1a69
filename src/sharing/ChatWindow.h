#pragma once

#include <QStringList>
#include <QWidget>

#include <memory>

class PureActionDelegate;
class VmUpdateThrottle;
class VmAnchors;

namespace Ui {
class ChatWindow;
}

// The group chat: a typed line goes to the whole group through the sharing manager, and every line the group
// delivers (this host's own included) shows as a row of sender and text. The window keeps the lines of its
// own lifetime, at most kMaxMessages of them (a new row pushes out the oldest); peers' texts are plain text.
// The field holds no more than one datagram can carry, and says so when it cuts a line; a line that could
// not be sent stays in the field. A row shows the beginning of a long line and the whole line in its tool
// tip (as much of it as the screen holds), as does a cell too narrow for its text; Copy takes the current
// cell's text whole.
class ChatWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxMessages = 1000;
    static constexpr int kMaxFieldCharacters = 1 << 20;
    // The most characters a cell shows, more than the widest window has room for: the list lays out what its
    // rows show on every change, and lines of tens of thousands of characters would stall it.
    static constexpr int kShownCharacters = 1000;

    // The chat window, made and shown when none exists.
    static ChatWindow* Instance();
    // The chat window if one exists; never makes one.
    static ChatWindow* Existing();

    ChatWindow();
    ~ChatWindow() override;

    // Appends an entry (sender "/" text); its row shows at once, or with the others of a flood a few times a
    // second.
    void AddNewMessage(const QString& entry);
    void UpdateButtons();
    // Notifications "5" and "7" change nothing here.
    void HandleAction(const QString& name);
    const QStringList& Messages() const { return myMessages; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowNewRows();
    void SendLine();
    // Cuts the field's text to what one chat line can carry, and tells the user once.
    void LimitLine();
    void Event_Close();

    std::unique_ptr<Ui::ChatWindow> myUi;
    std::unique_ptr<VmAnchors> myAnchors;
    PureActionDelegate* myPureActionDelegate;
    VmUpdateThrottle* myRowsUpdate = nullptr;
    // Entries not yet shown as rows.
    qsizetype myUnshown = 0;
    QStringList myMessages;
    bool myClosed = false;
    bool myCutTold = false;
};
