/*
 * Tests the singleton trace window that reports a fatal problem. Each test calls ShowError on
 * TraceWindow::Instance() and then checks three things: the shown fields, the lines captured from
 * the system log, and what the quit and support controls hand to the recorders for ending the
 * program and opening URLs. init starts the tracer and a fresh log capture before each test, and
 * cleanup deletes the window and drops the capture, so each test starts with no window and an
 * empty log. The data-driven tests run one body three ways: clicking a button, sending the
 * matching key to the window, and sending it to the trace field. The last test reports through
 * VmProblemReport::Current() instead, with and without a VmTraceWindowReport installed.
 */
#include "core/TraceWindow.h"
#include "core/VmTools.h"
#include "core/VmTracer.h"

#include "support/VmPlatformRecorders.h"
#include "support/VmTestPrograms.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <optional>

class TestTraceWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void reportLogsAndShowsWithoutBlocking();
    void oneTextReport();
    void secondReportReusesWindow();
    void closedWindowIsCreatedAgain();
    void quitEndsWithZero_data();
    void quitEndsWithZero();
    void requestSupportMail_data();
    void requestSupportMail();
    void resizeKeepsLayout();
    void reportFromBelowTheWindows_data();
    void reportFromBelowTheWindows();

private:
    // Captures the system log lines of one test; it is recreated in init and released in cleanup
    // after the window is deleted.
    std::unique_ptr<VmSystemLogCapture> myLog;
};

namespace {
// Reason text shared by several tests; reportFromBelowTheWindows also expects
// VmProblemReport::NoMemoryReason() to be logged as exactly this text.
const QString kMemory = QStringLiteral("The application failed to request new memory from your system.");

// Finds a child of the current trace window by type and object name; the assertion catches a
// renamed or missing control in debug builds.
template <typename T> T* control(const char* name) {
    T* found = TraceWindow::Instance()->findChild<T*>(QLatin1String(name));
    Q_ASSERT(found);
    return found;
}
// Presses the key in the window or its trace field, or clicks the button when no target is named.
void pressOrClick(const QString& keyTarget, Qt::Key key, const char* button) {
    // keyTarget comes from the data columns. "TraceField" sends the key to the plain-text field,
    // so a focused editor is covered too. Any other non-empty value sends the key to the window
    // itself, and an empty value clicks the named button.
    if (keyTarget == QStringLiteral("TraceField"))
        QTest::keyClick(control<QPlainTextEdit>("TraceField"), key);
    else if (!keyTarget.isEmpty())
        QTest::keyClick(TraceWindow::Instance(), key);
    else
        control<QPushButton>(button)->click();
}
} // namespace

// Runs before each test; the new capture replaces the previous one, so myLog->Texts() holds only
// this test's lines.
void TestTraceWindow::init() {
    VmTracer::InitTracer();
    myLog = std::make_unique<VmSystemLogCapture>();
}

void TestTraceWindow::cleanup() {
    // Deleting the singleton makes the next Instance() build a fresh window, so no field text or
    // visibility carries over between tests.
    delete TraceWindow::Instance();
    myLog.reset();
}

void TestTraceWindow::reportLogsAndShowsWithoutBlocking() {
    TraceWindow::Instance()->ShowError(kMemory, QStringLiteral("Location UM/AU"));
    // Returning here at all shows the report did not wait for the user.
    TraceWindow* window = TraceWindow::Instance();
    QVERIFY(window->isVisible());
    QVERIFY(!window->isModal());
    QCOMPARE(window->objectName(), QStringLiteral("TraceWindow"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Major Problem"));
    QCOMPARE(control<QLabel>("ReasonField")->text(), kMemory);
    QCOMPARE(control<QLabel>("ExplanationField")->text(), QStringLiteral("Location UM/AU"));
    QCOMPARE(control<QPlainTextEdit>("TraceField")->toPlainText(), QStringLiteral("/-1"));
    // With a reason and an explanation the log gets a header line, then one prefixed line each for
    // reason, explanation and trace; the loop below requires level 1 for every line.
    const QStringList expected = {QStringLiteral("Vorl crashed"), u"Vorl crashed : Reason " + kMemory,
                                  QStringLiteral("Vorl crashed : Explanation Location UM/AU"),
                                  QStringLiteral("Vorl crashed : Trace /-1")};
    QCOMPARE(myLog->Texts(), expected);
    for (const VmSystemLogCapture::Line& line : myLog->Lines())
        QCOMPARE(line.level, 1);
}

void TestTraceWindow::oneTextReport() {
    TraceWindow::Instance()->ShowError(QStringLiteral("Failed to init the system (LM)"));
    // With a single text the log gets an extra line holding that text before the reason line, the
    // reason repeats it, and the explanation line ends right after "Explanation " because the
    // explanation is empty.
    const QStringList expected = {
        QStringLiteral("Vorl crashed"), QStringLiteral("Vorl crashed : Failed to init the system (LM)"),
        QStringLiteral("Vorl crashed : Reason Failed to init the system (LM)"),
        QStringLiteral("Vorl crashed : Explanation "), QStringLiteral("Vorl crashed : Trace /-1")};
    QCOMPARE(myLog->Texts(), expected);
    QCOMPARE(control<QLabel>("ExplanationField")->text(), QString());
}

void TestTraceWindow::secondReportReusesWindow() {
    TraceWindow* first = TraceWindow::Instance();
    first->ShowError(kMemory, QStringLiteral("Location CA/C"));
    TraceWindow::Instance()->ShowError(QStringLiteral("Internal Application Error"),
                                       QStringLiteral("Location DT/FFFI"));
    QCOMPARE(TraceWindow::Instance(), first);
    // The header line marks a window being created, so exactly one shows the second ShowError
    // reused the window and only replaced the labels.
    QCOMPARE(myLog->Texts().count(QStringLiteral("Vorl crashed")), 1);
    QCOMPARE(control<QLabel>("ReasonField")->text(), QStringLiteral("Internal Application Error"));
    QCOMPARE(control<QLabel>("ExplanationField")->text(), QStringLiteral("Location DT/FFFI"));
    // Reports with text from outside show it as it is, never as markup.
    QCOMPARE(control<QLabel>("ReasonField")->textFormat(), Qt::PlainText);
}

void TestTraceWindow::closedWindowIsCreatedAgain() {
    // QPointer turns null once the window object is destroyed, which lets QTRY_VERIFY wait until
    // closing has deleted it.
    QPointer<TraceWindow> first = TraceWindow::Instance();
    first->ShowError(kMemory, QStringLiteral("Location CA/C"));
    first->close();
    QTRY_VERIFY(first.isNull());
    TraceWindow::Instance()->ShowError(kMemory, QStringLiteral("Location CA/C"));
    // A second header line shows that Instance() built and announced a new window after the old
    // one was gone.
    QCOMPARE(myLog->Texts().count(QStringLiteral("Vorl crashed")), 2);
}

void TestTraceWindow::quitEndsWithZero_data() {
    QTest::addColumn<QString>("keyTarget"); // empty: the button is clicked
    QTest::newRow("button") << QString();
    QTest::newRow("cancel key") << QStringLiteral("TraceWindow");
    QTest::newRow("cancel key in trace field") << QStringLiteral("TraceField");
}

void TestTraceWindow::quitEndsWithZero() {
    QFETCH(QString, keyTarget);
    VmTerminatorRecorder terminator;
    VmUrlOpenerRecorder opener;
    TraceWindow::Instance()->ShowError(kMemory, QStringLiteral("Location A/GP"));
    // In every row Escape must end through the quit path with code 0, never through the
    // immediate-end path, and must open no URL.
    pressOrClick(keyTarget, Qt::Key_Escape, "PushButton1");
    QCOMPARE(terminator.QuitCodes(), QList<int>{0});
    QVERIFY(terminator.EndNowCodes().isEmpty());
    QVERIFY(opener.Opened().isEmpty());
}

void TestTraceWindow::requestSupportMail_data() {
    QTest::addColumn<QString>("keyTarget"); // empty: the button is clicked
    QTest::newRow("button") << QString();
    QTest::newRow("confirm key") << QStringLiteral("TraceWindow");
    QTest::newRow("confirm key in trace field") << QStringLiteral("TraceField");
}

void TestTraceWindow::requestSupportMail() {
    QFETCH(QString, keyTarget);
    VmTerminatorRecorder terminator;
    VmUrlOpenerRecorder opener;
    // The reason holds "&" and "=", so the test can check that they are escaped inside the body
    // instead of splitting the query into extra items.
    TraceWindow::Instance()->ShowError(QStringLiteral("Reason & more=1"), QStringLiteral("Location UM/AU"));
    pressOrClick(keyTarget, Qt::Key_Return, "PrepareButton");
    QCOMPARE(opener.Opened().size(), 1);
    const QUrl url = opener.Opened().first();
    QVERIFY(url.isValid());
    QCOMPARE(url.scheme(), QStringLiteral("mailto"));
    QCOMPARE(url.path(), VmTools::SupportAddress());
    // Worked case: "Reason & more=1" becomes "Reason%20%26%20more%3D1", blanks become %20 and CR
    // LF becomes %0D%0A, so the raw URL holds no literal blank or carriage return.
    const QByteArray encoded = url.toEncoded();
    QVERIFY(!encoded.contains(' '));
    QVERIFY(!encoded.contains('\r'));
    QVERIFY(
        encoded.contains("subject=Bug%20Email&body=%20%0D%0AReason%20%3A%20Reason%20%26%20more%3D1%0D%0A"));
    // Fully decoding the body must give back the exact text: a leading blank line, then reason,
    // explanation and trace, each ended by CR LF.
    const QUrlQuery query(url);
    QCOMPARE(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
             QStringLiteral("Bug Email"));
    QCOMPARE(
        query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
        QStringLiteral(" \r\nReason : Reason & more=1\r\nExplanation : Location UM/AU\r\nTrace : /-1\r\n"));
    // Preparing the mail must leave the window showing and must not quit.
    QVERIFY(TraceWindow::Instance()->isVisible());
    QVERIFY(terminator.QuitCodes().isEmpty());
}

void TestTraceWindow::resizeKeepsLayout() {
    TraceWindow* window = TraceWindow::Instance();
    window->ShowError(kMemory, QStringLiteral("Location UM/AU"));
    // Starting size; the window must be exposed and its layout activated before any geometry is
    // measured.
    window->resize(608, 305);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->layout()->activate();
    auto* trace = control<QPlainTextEdit>("TraceField");
    auto* reason = control<QLabel>("ReasonField");
    auto* quit = control<QPushButton>("PushButton1");
    auto* support = control<QPushButton>("PrepareButton");
    const QSize traceBefore = trace->size();
    const int reasonBefore = reason->width();
    // Buttons are measured from the bottom-right corner, so equal offsets after the resize mean
    // they stay pinned there.
    const QPoint quitFromCorner = QPoint(window->width(), window->height()) - quit->geometry().topLeft();
    const QPoint supportFromCorner =
        QPoint(window->width(), window->height()) - support->geometry().topLeft();
    window->resize(808, 405);
    window->layout()->activate();
    // Growing the window by 200 by 100 must go wholly into the trace field, and the reason label
    // must take all of the extra width.
    QCOMPARE(trace->size(), traceBefore + QSize(200, 100));
    QCOMPARE(reason->width(), reasonBefore + 200);
    QCOMPARE(QPoint(window->width(), window->height()) - quit->geometry().topLeft(), quitFromCorner);
    QCOMPARE(QPoint(window->width(), window->height()) - support->geometry().topLeft(), supportFromCorner);
}

void TestTraceWindow::reportFromBelowTheWindows_data() {
    // Decides whether a VmTraceWindowReport exists while the report is made.
    QTest::addColumn<bool>("windowInstalled");
    QTest::newRow("as the program runs") << true;
    QTest::newRow("without windows") << false;
}

void TestTraceWindow::reportFromBelowTheWindows() {
    QFETCH(bool, windowInstalled);
    std::optional<VmTraceWindowReport> report;
    // While the optional holds it, the report is expected to act as VmProblemReport::Current().
    if (windowInstalled)
        report.emplace();
    VmProblemReport::Current().ShowError(VmProblemReport::NoMemoryReason(), QStringLiteral("Location UM/AC"));
    QStringList expected = {u"Vorl crashed : Reason " + kMemory,
                            QStringLiteral("Vorl crashed : Explanation Location UM/AC"),
                            QStringLiteral("Vorl crashed : Trace /-1")};
    // Only the window path logs the header line; without the window the three detail lines still
    // reach the log.
    if (windowInstalled)
        expected.prepend(QStringLiteral("Vorl crashed"));
    QCOMPARE(myLog->Texts(), expected);
    QWidget* shown = nullptr;
    // Searches the top-level widgets instead of calling Instance(), since Instance() builds a
    // window on demand and would spoil the check.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QStringLiteral("TraceWindow") && window->isVisible())
            shown = window;
    }
    QCOMPARE(shown != nullptr, windowInstalled);
    if (windowInstalled)
        QCOMPARE(control<QLabel>("ExplanationField")->text(), QStringLiteral("Location UM/AC"));
    // Once the window's report goes, reports go to the log alone again.
    report.reset();
    // After the report is destroyed, Current() must no longer be a VmTraceWindowReport.
    QVERIFY(dynamic_cast<VmTraceWindowReport*>(&VmProblemReport::Current()) == nullptr);
}

VORL_TEST_MAIN(TestTraceWindow)
#include "TestTraceWindow.moc"
