#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class ENFunctionWindow;
}
class VmAnchors;

// The functional overview: five tabs of read-only help text on the program's main functions. The text of
// the chosen tab lies over the tab panel at the layout's place and keeps its distances to the window's
// edges, as the panel does. One window at a time; a new one opens on "General".
class ENFunctionWindow : public QWidget {
    Q_OBJECT
public:
    static ENFunctionWindow* Instance();
    ENFunctionWindow();
    ~ENFunctionWindow() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowTab(int index);

    std::unique_ptr<Ui::ENFunctionWindow> myUi;
    std::unique_ptr<VmAnchors> myAnchors;
};
