#pragma once

#include "core/VmProblemReport.h"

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
    static QString NoMemoryReason() { return VmProblemReport::NoMemoryReason(); }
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

// The "Major Problem" window as the program's problem report, installed for the report's lifetime (the
// program installs one at start).
class VmTraceWindowReport final : public VmProblemReport {
public:
    VmTraceWindowReport();
    ~VmTraceWindowReport() override;
    VmTraceWindowReport(const VmTraceWindowReport&) = delete;
    VmTraceWindowReport& operator=(const VmTraceWindowReport&) = delete;

    void ShowError(const QString& reason, const QString& explanation) override;
    void ShowError(const QString& text) override;

private:
    VmProblemReport* myPrevious;
};
