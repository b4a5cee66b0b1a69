#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class GeneralProgressWindow;
}

// The small progress sheet of batch commands: a bar and "done/total". It has no buttons and never blocks
// its caller; each batch gets a fresh window (value 0, maximum 100, text " ") and closes it at the end.
class GeneralProgressWindow : public QDialog {
    Q_OBJECT
public:
    // The live window, created when none exists.
    static GeneralProgressWindow* Instance();
    ~GeneralProgressWindow() override;

    void SetMax(int maximum);
    // One more item done; past the maximum the count goes on (13/12).
    void Advance();

private:
    GeneralProgressWindow();

    std::unique_ptr<Ui::GeneralProgressWindow> myUi;
    int myValue = 0;
};
