#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class AssistWindow;
}

// The start-up assistant: five pages of introduction, walked with Next and Previous, and the check box
// that keeps it from opening at start ("Tovrin_ShowAssistant" true). Each page's texts come from its holder
// window (Assist1Window to Assist5Window). One window at a time; a new one starts at page 1.
class AssistWindow : public QWidget {
    Q_OBJECT
public:
    static AssistWindow* Instance();
    AssistWindow();
    ~AssistWindow() override;

    // Next (Close on the last page) and Previous.
    void BevelButton1_Action();
    void BevelButton2_Action();
    int Step() const { return myStep; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowPage(int page);

    std::unique_ptr<Ui::AssistWindow> myUi;
    qint32 myStep = 1;
};
