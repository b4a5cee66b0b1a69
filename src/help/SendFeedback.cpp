/*
 * Runs the feedback dialog and holds the outcome message that both report forms show. The
 * application-modal dialog ties its controls to the edges for a 547 by 377 layout, with the
 * message field stretching with the window, and centres itself on the primary screen. Send builds
 * a feedback web form from the client fields and the message and hands it to its VmFormPost. Until
 * Finished arrives, IsSending blocks a second send and refuses Close, window closing and quitting.
 */
#include "help/SendFeedback.h"

#include "core/VmStandardEvent.h"
#include "help/VmFormPost.h"
#include "help/VmHelpHost.h"
#include "help/VmWebForm.h"
#include "model/VmMessageBox.h"
#include "ui_SendFeedback.h"
#include "widgets/VmAnchors.h"
#include "widgets/VmLayoutFont.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

using namespace Qt::StringLiterals;

namespace {

QPointer<SendFeedback> theForm;

} // namespace

// Also called by the bug-report form, so both forms show the same thanks or not-sent text.
void VmReportMessages::ShowOutcome(bool sent) {
    VmShowMessageBox(
        sent ? u"Thanks for your feedback!\r\rYour message will shortly be processed. We listen and we act!"_s
             : u"Message not sent.\r\rYou might wish to enable your internet connection."_s);
}

SendFeedback* SendFeedback::Instance() {
    if (!theForm) {
        theForm = new SendFeedback;
    }
    return theForm;
}

// postIdleSeconds goes to the post, and PostIdleSeconds reports it back; Instance passes no
// argument and so takes the declared default.
SendFeedback::SendFeedback(int postIdleSeconds)
    : myUi(std::make_unique<Ui::SendFeedback>())
    , myAnchors(std::make_unique<VmAnchors>(QSize(547, 377)))
    , myPost(new VmFormPost(this, postIdleSeconds)) {
    myUi->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // Other windows take no input while the form is open.
    setWindowModality(Qt::ApplicationModal);
    VmUseLayoutFont(this);
    if (!theForm) {
        theForm = this;
    }
    using A = VmAnchors;
    for (QWidget* control : QList<QWidget*>{myUi->StaticText1, myUi->StaticText2, myUi->StaticText3,
                                            myUi->CheckBox1, myUi->ChasingArrows1}) {
        myAnchors->Tie(control, A::Left | A::Top);
    }
    for (QWidget* control :
         QList<QWidget*>{myUi->NameField, myUi->EmailField, myUi->CompanyField, myUi->Separator1}) {
        myAnchors->Tie(control, A::Left | A::Top | A::Right);
    }
    myAnchors->Tie(myUi->MessageField, A::Left | A::Top | A::Right | A::Bottom);
    myAnchors->Tie(myUi->PushButton1, A::Right | A::Bottom);
    myAnchors->Tie(myUi->aCloseButton, A::Right | A::Bottom);
    myAnchors->Tie(myUi->StaticText4, A::Left | A::Bottom);
    for (QWidget* field :
         QList<QWidget*>{myUi->NameField, myUi->EmailField, myUi->CompanyField, myUi->MessageField}) {
        VmStandardEvent::Attach(field);
    }
    // Centres the window on the screen's available area using the size the layout gave it. With no
    // primary screen it stays where it is.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    connect(myUi->PushButton1, &QPushButton::clicked, this, &SendFeedback::PushButton1_Action);
    connect(myUi->aCloseButton, &QPushButton::clicked, this, &SendFeedback::reject);
    connect(myPost, &VmFormPost::Finished, this, &SendFeedback::PostFinished);
}

SendFeedback::~SendFeedback() = default;

bool SendFeedback::IsSending() const {
    return myPost->IsRunning();
}

int SendFeedback::PostIdleSeconds() const {
    return myPost->IdleSeconds();
}

bool SendFeedback::RefusesQuit() {
    return VmFormPost::RefusesQuit(theForm, theForm ? theForm->myPost : nullptr);
}

void SendFeedback::PushButton1_Action() {
    // Ignored while a post runs.
    if (IsSending()) {
        return;
    }
    const VmClientFields client{myUi->EmailField->text(), myUi->NameField->text(),
                                myUi->CompanyField->text()};
    VmWebForm form = VmReportForm::Begin(QString::fromLatin1(VmReportForm::kFeedbackType),
                                         VmAppVersion::Current(), client, QDateTime::currentDateTime());
    form.Set(u"Client-Message"_s, myUi->MessageField->toPlainText());
    myUi->PushButton1->setEnabled(false);
    myUi->aCloseButton->setEnabled(false);
    myUi->ChasingArrows1->setVisible(true);
    myPost->Post(VmHelpHost::Current().MakerServer(), form);
}

void SendFeedback::PostFinished(bool sent) {
    myUi->ChasingArrows1->setVisible(false);
    myUi->aCloseButton->setEnabled(true);
    myUi->PushButton1->setEnabled(true);
    // The form stays open either way, so the user can send again or close it.
    VmReportMessages::ShowOutcome(sent);
}

void SendFeedback::reject() {
    // The Close button and Escape arrive here. During a post they are refused with a beep.
    if (IsSending()) {
        QApplication::beep();
        return;
    }
    QDialog::reject();
}

void SendFeedback::closeEvent(QCloseEvent* event) {
    if (IsSending()) {
        QApplication::beep();
        // Keeps the window, and its running post, alive.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void SendFeedback::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The message field is anchored on all four sides, so it takes up the whole change in size.
    myAnchors->Resize(size());
}
