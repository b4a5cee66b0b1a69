#pragma once

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>

// Answers the dialogs of class Dialog that the code under test runs through their real exec(), for as long as
// it lives: when such a dialog is shown modally, the answer runs inside the dialog's own modal loop, as the
// user's clicks would. The answer must end the dialog (a button, Escape); one that leaves it open fails the
// test, and the dialog is closed so the test does not hang. Of several answers for one class, the one made
// last answers.
template <typename Dialog> class VmModalAnswer final : public QObject {
public:
    using Answer = std::function<void(Dialog&)>;

    explicit VmModalAnswer(Answer answer)
        : myAnswer(std::move(answer))
        , myPrevious(Latest()) {
        Latest() = this;
        qApp->installEventFilter(this);
    }
    ~VmModalAnswer() override {
        qApp->removeEventFilter(this);
        if (Latest() == this)
            Latest() = myPrevious;
    }
    VmModalAnswer(const VmModalAnswer&) = delete;
    VmModalAnswer& operator=(const VmModalAnswer&) = delete;

    // How many dialogs were answered.
    int Answered() const { return myAnswered; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            auto* dialog = qobject_cast<Dialog*>(watched);
            if (dialog && dialog->isModal() && Latest() == this) {
                // Queued, so the answer runs once the dialog's modal loop is up.
                QTimer::singleShot(0, dialog, [this, guard = QPointer<Dialog>(dialog)] { Run(guard); });
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static VmModalAnswer*& Latest() {
        static VmModalAnswer* latest = nullptr;
        return latest;
    }

    void Run(const QPointer<Dialog>& dialog) {
        ++myAnswered;
        myAnswer(*dialog);
        if (dialog && dialog->isVisible()) {
            dialog->hide();
            QFAIL("The answer left the dialog open");
        }
    }

    Answer myAnswer;
    VmModalAnswer* myPrevious;
    int myAnswered = 0;
};
