/*
 * Runs the bug-report dialog. The constructor ties most controls to the window edges through
 * VmAnchors for a 547 by 377 layout, while PlaceMessageArea places the message and profile fields
 * by hand after each resize or profile toggle. Send builds a bug-report web form from the client
 * fields, the error texts, the message and, when the box is checked, the profile text as shown,
 * then hands it to the dialog's VmFormPost. PostFinished restores the buttons and shows the
 * outcome. Until then IsSending blocks a second send and refuses Close, window closing and
 * quitting.
 */
#include "help/SendBugReport.h"

#include "core/VmStandardEvent.h"
#include "core/VmTools.h"
#include "help/SendFeedback.h"
#include "help/VmFormPost.h"
#include "help/VmHelpHost.h"
#include "help/VmWebForm.h"
#include "ui_SendBugReport.h"
#include "widgets/VmAnchors.h"
#include "widgets/VmLayoutFont.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// Guarded pointer, cleared when the dialog deletes itself on close, so Instance then builds a new
// one.
QPointer<SendBugReport> theSendBugReport;

// Room the profile takes when it is first shown.
constexpr int kProfileHeight = 150;

} // namespace

SendBugReport* SendBugReport::Instance() {
    if (!theSendBugReport) {
        theSendBugReport = new SendBugReport;
    }
    return theSendBugReport;
}

SendBugReport::SendBugReport()
    : myUi(std::make_unique<Ui::SendBugReport>())
    , myAnchors(std::make_unique<VmAnchors>(QSize(547, 377)))
    , myPost(new VmFormPost(this)) {
    myUi->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    VmUseLayoutFont(this);
    if (!theSendBugReport) {
        theSendBugReport = this;
    }
    using A = VmAnchors;
    for (QWidget* control : QList<QWidget*>{myUi->StaticText1, myUi->StaticText2, myUi->StaticText4,
                                            myUi->StaticText5, myUi->StaticText7, myUi->NameField,
                                            myUi->IncludeSystemProfileCheckBox, myUi->ChasingArrows1}) {
        myAnchors->Tie(control, A::Left | A::Top);
    }
    for (QWidget* control :
         QList<QWidget*>{myUi->EmailField, myUi->CompanyField, myUi->ErrorMessage, myUi->ErrorCode,
                         myUi->Separator1, myUi->Separator2, myUi->Separator3}) {
        myAnchors->Tie(control, A::Left | A::Top | A::Right);
    }
    myAnchors->Tie(myUi->PushButton1, A::Right | A::Bottom);
    myAnchors->Tie(myUi->aCloseButton, A::Right | A::Bottom);
    myAnchors->Tie(myUi->StaticText6, A::Left | A::Bottom);
    for (QWidget* field :
         QList<QWidget*>{myUi->NameField, myUi->EmailField, myUi->CompanyField, myUi->MessageField}) {
        VmStandardEvent::Attach(field);
    }
    connect(myUi->PushButton1, &QPushButton::clicked, this, &SendBugReport::PushButton1_Action);
    connect(myUi->aCloseButton, &QPushButton::clicked, this, &SendBugReport::reject);
    connect(myUi->IncludeSystemProfileCheckBox, &QCheckBox::toggled, this, &SendBugReport::ShowProfile);
    connect(myPost, &VmFormPost::Finished, this, &SendBugReport::PostFinished);
}

SendBugReport::~SendBugReport() = default;

void SendBugReport::SetError(const QString& code, const QString& message) {
    myUi->ErrorCode->setText(code);
    myUi->ErrorMessage->setText(message);
}

bool SendBugReport::IsSending() const {
    return myPost->IsRunning();
}

int SendBugReport::PostIdleSeconds() const {
    return myPost->IdleSeconds();
}

bool SendBugReport::RefusesQuit() {
    // The post is read only when a form exists, so a missing form is never dereferenced.
    return VmFormPost::RefusesQuit(theSendBugReport, theSendBugReport ? theSendBugReport->myPost : nullptr);
}

void SendBugReport::ShowProfile(bool shown) {
    if (shown) {
        // The profile as it is now is what the user sees, and what Send sends.
        myUi->SystemProfileField->setPlainText(VmTools::FillSystemData());
        // Grows the window only if the field was hidden and the window is under 527 (377 plus 150)
        // tall, so checking again after unchecking does not grow it a second time.
        if (!myUi->SystemProfileField->isVisible() && height() < 377 + kProfileHeight) {
            resize(width(), height() + kProfileHeight);
        }
    }
    myUi->SystemProfileField->setVisible(shown);
    // Runs after the visibility change because PlaceMessageArea reads it.
    PlaceMessageArea();
}

void SendBugReport::PlaceMessageArea() {
    // The message field fills the band between the third separator and the bottom row; the profile, when
    // shown, takes the lower half of it.
    const QRect band(25, 225, std::max(40, width() - 40), std::max(20, height() - 225 - 60));
    // isVisibleTo rather than isVisible, so the split also applies before the dialog itself is on
    // screen.
    if (!myUi->SystemProfileField->isVisibleTo(this)) {
        myUi->MessageField->setGeometry(band);
        return;
    }
    // 8 pixels separate the halves. A 242-high band gives the message 117 and the profile 117,
    // starting at 225 plus 125. With an odd height the profile gets the spare pixel.
    const int upper = (band.height() - 8) / 2;
    myUi->MessageField->setGeometry(band.x(), band.y(), band.width(), upper);
    myUi->SystemProfileField->setGeometry(band.x(), band.y() + upper + 8, band.width(),
                                          band.height() - upper - 8);
}

void SendBugReport::PushButton1_Action() {
    // A second press while a post runs is ignored.
    if (IsSending()) {
        return;
    }
    const VmClientFields client{myUi->EmailField->text(), myUi->NameField->text(),
                                myUi->CompanyField->text()};
    VmWebForm form = VmReportForm::Begin(QString::fromLatin1(VmReportForm::kBugReportType),
                                         VmAppVersion::Current(), client, QDateTime::currentDateTime());
    form.Set(u"Bug-Code"_s, myUi->ErrorCode->text());
    form.Set(u"Bug-Message"_s, myUi->ErrorMessage->text());
    form.Set(u"Client-Message"_s, myUi->MessageField->toPlainText());
    // The profile is sent as it stands in the field, including any edits the user made there.
    if (myUi->IncludeSystemProfileCheckBox->isChecked()) {
        form.Set(u"System-Profile"_s, myUi->SystemProfileField->toPlainText());
    }
    // PostFinished enables them again; until then reject and closeEvent also refuse.
    myUi->PushButton1->setEnabled(false);
    myUi->aCloseButton->setEnabled(false);
    myUi->ChasingArrows1->setVisible(true);
    myPost->Post(VmHelpHost::Current().MakerServer(), form);
}

void SendBugReport::PostFinished(bool sent) {
    myUi->ChasingArrows1->setVisible(false);
    myUi->aCloseButton->setEnabled(true);
    myUi->PushButton1->setEnabled(true);
    VmReportMessages::ShowOutcome(sent);
}

void SendBugReport::reject() {
    // The Close button and Escape arrive here. During a post a beep replaces closing.
    if (IsSending()) {
        QApplication::beep();
        return;
    }
    QDialog::reject();
}

void SendBugReport::closeEvent(QCloseEvent* event) {
    if (IsSending()) {
        QApplication::beep();
        // Ignoring the event keeps the dialog, and with it the running post, from being closed and
        // deleted.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void SendBugReport::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Anchors first, then the message band, which is not anchored and depends on the new size.
    myAnchors->Resize(size());
    PlaceMessageArea();
}
