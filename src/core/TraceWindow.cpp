/*
 * Shows a failure report. ShowError fills the reason, explanation and VmTracer trace fields,
 * writes each to the system log at fatal level, and brings the window to the front. The mail
 * button builds its mailto link from those same fields, and the other button quits.
 * VmTraceWindowReport installs itself as the current VmProblemReport and routes every report to
 * the shared window.
 */
#include "core/TraceWindow.h"

#include "ui_TraceWindow.h"

#include "core/VmSharedWindow.h"
#include "core/VmTools.h"
#include "core/VmTracer.h"
#include "platform/VmSystemLog.h"
#include "platform/VmTerminator.h"
#include "platform/VmUrlOpener.h"
#include "platform/VmWindowRegistry.h"

#include <QKeyEvent>
#include <QUrl>

namespace {

void logFatal(const QString& line) {
    VmSystemLog::Write(VmSystemLog::kLevelFatal, line);
}

} // namespace

TraceWindow::TraceWindow()
    : myUi(std::make_unique<Ui::TraceWindow>()) {
    logFatal(QStringLiteral("Vorl crashed"));
    myUi->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // A failure is read before anything else: the floating windows (the start-up assistant) do not hide it.
    VmWindowRegistry::SetShowsAboveFloaters(this);
    connect(myUi->PrepareButton, &QPushButton::clicked, this, &TraceWindow::PrepareButton_Action);
    connect(myUi->PushButton1, &QPushButton::clicked, this, &TraceWindow::PushButton1_Action);
}

TraceWindow::~TraceWindow() = default;

TraceWindow* TraceWindow::Instance() {
    return VmSharedWindow<TraceWindow>([] { return new TraceWindow(); });
}

void TraceWindow::ShowError(const QString& reason, const QString& explanation) {
    myUi->ReasonField->setText(reason);
    myUi->ExplanationField->setText(explanation);
    myUi->TraceField->setPlainText(VmTracer::GetTrace());
    // The log lines read the fields back after they are set, so they record exactly what the
    // window shows.
    logFatal(u"Vorl crashed : Reason " + myUi->ReasonField->text());
    logFatal(u"Vorl crashed : Explanation " + myUi->ExplanationField->text());
    logFatal(u"Vorl crashed : Trace " + myUi->TraceField->toPlainText());
    // Raised and activated as well as shown, since the shared window may already be open behind
    // others.
    show();
    raise();
    activateWindow();
}

void TraceWindow::ShowError(const QString& text) {
    // The text is logged here, and again as the reason by the two-argument form, with an empty
    // explanation.
    logFatal(u"Vorl crashed : " + text);
    ShowError(text, QString());
}

QUrl TraceWindow::SupportMailUrl() const {
    const QString body = u" \r\nReason : " + myUi->ReasonField->text() + u"\r\nExplanation : " +
                         myUi->ExplanationField->text() + u"\r\nTrace : " + myUi->TraceField->toPlainText() +
                         u"\r\n";
    // '@' is left unencoded so the address stays whole, and the body's CR LF line ends become
    // %0D%0A.
    const QByteArray encoded = "mailto:" + QUrl::toPercentEncoding(VmTools::SupportAddress(), "@") +
                               "?subject=" + QUrl::toPercentEncoding(QStringLiteral("Bug Email")) +
                               "&body=" + QUrl::toPercentEncoding(body);
    // The bytes are already percent-encoded, so fromEncoded takes them as they are; in StrictMode
    // a malformed result gives an invalid QUrl.
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

void TraceWindow::keyPressEvent(QKeyEvent* event) {
    // A plain window has no default and cancel buttons of its own: give the keys their dialog meaning.
    switch (event->key()) {
    case Qt::Key_Escape:
        myUi->PushButton1->click();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        myUi->PrepareButton->click();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void TraceWindow::PrepareButton_Action() {
    VmUrlOpener::Current().Open(SupportMailUrl());
}

void TraceWindow::PushButton1_Action() {
    VmTerminator::Current().Quit(0);
}

VmTraceWindowReport::VmTraceWindowReport()
    : myPrevious(VmProblemReport::Replace(this)) {}

VmTraceWindowReport::~VmTraceWindowReport() {
    // Restores the displaced report only while this one is still current, so a report installed
    // later is not removed.
    if (&VmProblemReport::Current() == this)
        VmProblemReport::Replace(myPrevious);
}

void VmTraceWindowReport::ShowError(const QString& reason, const QString& explanation) {
    TraceWindow::Instance()->ShowError(reason, explanation);
}

void VmTraceWindowReport::ShowError(const QString& text) {
    TraceWindow::Instance()->ShowError(text);
}
