#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TraceWindow;
}

// "Major Problem": the one place where any part reports a failure it cannot handle. It shows the reason, the
// location and the checkpoint trace, logs them, and lets the user mail the report or quit. It never blocks
// the caller: the report opens non-modally and the caller carries on.
class TraceWindow : public QWidget {
    Q_OBJECT
public:
    // The shared window, created on first use; it deletes itself when closed.
    static TraceWindow* Instance();
    // The reason every report of an object or value that was not made, or is missing, gives.
    static QString NoMemoryReason();
    ~TraceWindow() override;

    void ShowError(const QString& reason, const QString& explanation);
    void ShowError(const QString& text);

    // The "mailto:" link that "Request Support" opens: subject and body percent-encoded, CR LF line ends.
    QUrl SupportMailUrl() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TraceWindow();
    void PrepareButton_Action();
    void PushButton1_Action();

    std::unique_ptr<Ui::TraceWindow> myUi;
};
