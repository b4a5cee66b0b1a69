#include "platform/VmWindowRegistry.h"

#include "support/VmTestPrograms.h"
#include "support/VmX11TestTools.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QWindow>

#include <memory>

using namespace Qt::StringLiterals;

// On a real X display: a dialog that stands above the program's floating windows stays above them when the
// program raises a floating window, under a window manager that keeps windows above on request (openbox, run
// by run-with-openbox), under one that does not (it carries out every stacking request as asked) and under
// none at all.
class TestVmWindowActivation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void dialogStaysAboveFloaters_data();
    void dialogStaysAboveFloaters();

private:
    QProcess myWindowManager;
};

namespace WindowActivation {

// What a loaded machine, and the sanitizer build, may take to show a window or start a window manager.
constexpr int kWait = 30000;

using VmX11TestTools::Atom;
using VmX11TestTools::Stacking;

// Who stacks the windows: the display's own window manager (none under run-with-xvfb, openbox under
// run-with-openbox); a plain one that keeps nothing above; none, where one that names the "above" state
// among those it supports has ended, its names left on the root window.
enum class Manager { DisplaysOwn, Plain, Ended };

xcb_window_t Id(const QWidget* window) {
    return xcb_window_t(window->windowHandle()->winId());
}

// Who stacks the windows, and how they stand, bottom first, for a reader of a failure.
QString StackingText(const QList<std::pair<QString, const QWidget*>>& named) {
    const QByteArray manager = VmX11TestTools::WindowManager()
                                   ? VmX11TestTools::Property(VmX11TestTools::WindowManager(),
                                                              Atom("_NET_WM_NAME"), Atom("UTF8_STRING"))
                                   : QByteArray("no window manager");
    QStringList names;
    const QList<xcb_window_t> stacking = Stacking();
    for (xcb_window_t window : stacking) {
        for (const auto& [name, widget] : named) {
            if (Id(widget) == window)
                names.append(name);
        }
    }
    return u"under "_s + QString::fromUtf8(manager) + u", stacked from the bottom: "_s + names.join(u", "_s);
}

} // namespace WindowActivation

using namespace WindowActivation;

void TestVmWindowActivation::initTestCase() {
    QVERIFY2(QGuiApplication::platformName() == u"xcb"_s, "runs on a display of its own (run-with-xvfb)");
}

// The display takes a window manager's own window away once it sees its connection closed: the next row
// finds the display without one only after that.
void TestVmWindowActivation::cleanup() {
    if (myWindowManager.state() != QProcess::NotRunning) {
        myWindowManager.kill();
        myWindowManager.waitForFinished();
        QTRY_VERIFY_WITH_TIMEOUT(!VmX11TestTools::WindowManager(), kWait);
    }
}

void TestVmWindowActivation::dialogStaysAboveFloaters_data() {
    QTest::addColumn<Manager>("manager");
    // None under run-with-xvfb, openbox under run-with-openbox.
    QTest::newRow("the display's own window manager") << Manager::DisplaysOwn;
    QTest::newRow("a window manager that keeps nothing above") << Manager::Plain;
    QTest::newRow("none, one that ended left its names") << Manager::Ended;
}

void TestVmWindowActivation::dialogStaysAboveFloaters() {
    QFETCH(Manager, manager);
    if (manager != Manager::DisplaysOwn) {
        QVERIFY2(!VmX11TestTools::WindowManager(), "another window manager holds the display");
        myWindowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        myWindowManager.start(qEnvironmentVariable("VORL_PLAIN_WINDOW_MANAGER"),
                              manager == Manager::Ended ? QStringList{u"--names-above"_s} : QStringList());
        QVERIFY2(myWindowManager.waitForReadyRead(kWait) && myWindowManager.readLine() == "ready\n",
                 "the plain window manager did not start");
    }
    if (manager == Manager::Ended) {
        cleanup();
        QVERIFY(!VmX11TestTools::WindowManager());
    }
    // A document window, a floating window over it and an alert that belongs to the document window.
    QWidget document;
    document.setWindowTitle(u"Document"_s);
    document.setGeometry(100, 100, 500, 400);
    QWidget floater(nullptr, Qt::Tool);
    floater.setWindowTitle(u"Floating"_s);
    floater.setGeometry(250, 200, 400, 300);
    QMessageBox dialog(QMessageBox::Warning, u"Alert"_s, u"Something to read"_s, QMessageBox::Ok, &document);
    dialog.setWindowModality(Qt::ApplicationModal);
    document.show();
    floater.show();
    QVERIFY(QTest::qWaitForWindowExposed(&floater, kWait));
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog, kWait));
    // The program is in use: its floating window and the dialog are kept above the other windows.
    QTRY_VERIFY_WITH_TIMEOUT(floater.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint) &&
                                 dialog.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint),
                             kWait);
    QVERIFY(VmX11TestTools::WindowManagerCaughtUp(kWait));
    const QList<std::pair<QString, const QWidget*>> named{
        {u"the document"_s, &document}, {u"the floating window"_s, &floater}, {u"the dialog"_s, &dialog}};

    // The program raises the floating window, which comes over the dialog until the dialog is raised again.
    floater.raise();
    QVERIFY(VmX11TestTools::WindowManagerCaughtUp(kWait));
    const QList<xcb_window_t> stacking = Stacking();
    QVERIFY2(stacking.indexOf(Id(&floater)) > stacking.indexOf(Id(&document)),
             qPrintable(u"the floating window was not raised; "_s + StackingText(named)));
    QVERIFY2(stacking.indexOf(Id(&dialog)) > stacking.indexOf(Id(&floater)),
             qPrintable(u"the dialog stands under the floating window; "_s + StackingText(named)));
}

VORL_TEST_MAIN(TestVmWindowActivation)
#include "TestVmWindowActivation.moc"
