#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class SendBugReport;
}
class VmAnchors;
class VmFormPost;

// The bug-report form, the last stop of an exception nothing else handled: shows the error's code and
// message, lets the user describe what happened and, on request, add the system profile (shown in the
// form, the home folder written as "~", before it is sent), and posts the report like the feedback form.
// While a post runs Send and Close are disabled and the form refuses to close, and the program to quit.
class SendBugReport : public QDialog {
    Q_OBJECT
public:
    static SendBugReport* Instance();
    SendBugReport();
    ~SendBugReport() override;

    // The texts of the read-only code and message fields.
    void SetError(const QString& code, const QString& message);
    void PushButton1_Action();
    bool IsSending() const;
    // How long its posts wait for a sign of life: the program's span (VmFormPost::kIdleSeconds).
    int PostIdleSeconds() const;
    // Quit's look at the form: while it sends it refuses the program's quit as it refuses its own close, and
    // comes to the front so the user sees what holds the program. False when there is no form.
    static bool RefusesQuit();

public Q_SLOTS:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowProfile(bool shown);
    void PlaceMessageArea();
    void PostFinished(bool sent);

    std::unique_ptr<Ui::SendBugReport> myUi;
    std::unique_ptr<VmAnchors> myAnchors;
    VmFormPost* myPost;
};
