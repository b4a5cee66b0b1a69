#pragma once

#include "help/VmFormPost.h"

#include <QDialog>

#include <memory>

namespace Ui {
class SendFeedback;
}
class VmAnchors;

// The feedback form: what the user types, with the program's name and version and the time of sending,
// posted as a web form to the maker's server. The post runs on the event loop; meanwhile Send and Close
// are disabled and the form refuses to close, and the program to quit. Nothing is stored; one form at a time.
class SendFeedback : public QDialog {
    Q_OBJECT
public:
    static SendFeedback* Instance();
    // The form's posts fail after `postIdleSeconds` without a sign of life from the server.
    explicit SendFeedback(int postIdleSeconds = VmFormPost::kIdleSeconds);
    ~SendFeedback() override;

    // Send: posts the fields as they are now.
    void PushButton1_Action();
    bool IsSending() const;
    // How long its posts wait for a sign of life.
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
    void PostFinished(bool sent);

    std::unique_ptr<Ui::SendFeedback> myUi;
    std::unique_ptr<VmAnchors> myAnchors;
    VmFormPost* myPost;
};

// The result messages both report forms show.
namespace VmReportMessages {
void ShowOutcome(bool sent);
}
