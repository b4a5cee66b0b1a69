#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class HotKeyWindow;
}

// "Vorl Hotkey Request": the small window the global hot key brings up over every application. It takes the
// first line of the clipboard and offers to keep it as a link of the local collection, to queue it for
// download, to search for it on one of three web sites, or to open one of the collection's quick-jump links.
// Save, download and search close it, so the next hot key reads the clipboard afresh.
class HotKeyWindow : public QWidget {
    Q_OBJECT
public:
    // The open window, or a new one (which reads the clipboard and the quick-jump links).
    static HotKeyWindow* Instance();
    // The open window; never creates one.
    static HotKeyWindow* Existing();
    ~HotKeyWindow() override;

    void SaveURL();
    void DownloadURL();
    void HandleQuickBevel(int index);
    void CancelWindow();

    // The search sites' addresses, "[*]" standing for the search text; index 3 has none.
    static QStringList QuickSearchTemplates();
    // The text before the first line end (carriage return or line feed).
    static QString FirstLine(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    HotKeyWindow();
    void Event_Open();
    void SetUpQuickBevels();
    void FillListBox();
    void BevelButton1_Action();
    void QuickJumpListBox_DoubleClick();

    std::unique_ptr<Ui::HotKeyWindow> myUi;
};
