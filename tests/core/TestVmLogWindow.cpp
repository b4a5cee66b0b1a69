/*
 * Tests the singleton log window, which lists a VmLogManager's entries in a four-column tree view
 * and refreshes from a one-second timer. init installs a fresh enabled manager through
 * VmLogManager::Replace, and cleanup deletes the window before removing the manager, so each test
 * sees only its own entries. Most tests call Timer1_Action directly to run one refresh at a known
 * moment; realTimerFollowsLog leaves that to the real timer. Several tests pin down which changes
 * to the log a tick notices and which it misses.
 */
#include "core/VmLogWindow.h"

#include "core/VmStandardEvent.h"
#include "platform/VmWindowRegistry.h"
#include "support/VmTestPrograms.h"

#include <QAbstractItemModelTester>
#include <QLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>

class TestVmLogWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void opensFilled();
    void firstTick_data();
    void firstTick();
    void newEntryAtNextTick();
    void clearLog();
    void realTimerFollowsLog();
    void closesWithStandardKey();
    void resizeKeepsLayout();

private:
    // Looked up on each call because after cleanup Instance() may be a different window.
    static QTreeView* List() {
        return VmLogWindow::Instance()->findChild<QTreeView*>(QStringLiteral("LogListBox"));
    }
    static QString Cell(int row, int column) { return List()->model()->index(row, column).data().toString(); }
    // Entries added from text get severity 1 and source "Local", as opensFilled checks in columns
    // 1 and 2.
    void Add(const QString& text) { myManager->AddLogMessage(text); }

    std::unique_ptr<VmLogManager> myManager;
};

void TestVmLogWindow::init() {
    myManager = std::make_unique<VmLogManager>();
    myManager->SetEnabled(true);
    VmLogManager::Replace(myManager.get());
}

void TestVmLogWindow::cleanup() {
    // The window goes first, while the manager it was filled from is still installed.
    delete VmLogWindow::Instance();
    VmLogManager::Replace(nullptr);
    myManager.reset();
}

void TestVmLogWindow::opensFilled() {
    myManager->AddLogMessage(std::make_shared<VmLogMessage>(5, QStringLiteral("Loaded from WebDAV <a.tvr>"),
                                                            QStringLiteral("Disk")));
    Add(QStringLiteral("Using local iDisk copy: kim"));
    VmLogWindow* window = VmLogWindow::Instance();
    QCOMPARE(window->objectName(), QStringLiteral("VmLogWindow"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Logging"));
    QCOMPARE(VmWindowRegistry::KindOf(window), VmWindowKind::Floating);
    // Checks the list model for consistency while the test runs and turns any breach into a QtTest
    // failure.
    QAbstractItemModelTester tester(List()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(List()->model()->rowCount(), 2);
    const QStringList headings = {QStringLiteral("Time"), QStringLiteral("Severity"),
                                  QStringLiteral("System"), QStringLiteral("Message")};
    for (int column = 0; column < 4; ++column)
        QCOMPARE(List()->model()->headerData(column, Qt::Horizontal).toString(), headings.at(column));
    QCOMPARE(Cell(0, 1), QStringLiteral("5"));
    QCOMPARE(Cell(0, 2), QStringLiteral("Disk"));
    QCOMPARE(Cell(0, 3), QStringLiteral("Loaded from WebDAV <a.tvr>"));
    QCOMPARE(Cell(1, 1), QStringLiteral("1"));
    QCOMPARE(Cell(1, 2), QStringLiteral("Local"));
    // The time column shows date and time to the second, with no fraction.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                .match(Cell(1, 0))
                .hasMatch());
    auto* timer = window->findChild<QTimer*>(QStringLiteral("Timer1"));
    QVERIFY(timer && timer->isActive());
    // The refresh timer is already running at construction, at a one-second interval.
    QCOMPARE(timer->interval(), 1000);
}

void TestVmLogWindow::firstTick_data() {
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("refills");
    // Worked cases: with no entries or three entries the first tick resets the model once, with
    // one entry it does not; the second tick never resets again.
    QTest::newRow("empty log") << 0 << true;
    QTest::newRow("one entry") << 1 << false;
    QTest::newRow("three entries") << 3 << true;
}

void TestVmLogWindow::firstTick() {
    QFETCH(int, entries);
    QFETCH(bool, refills);
    for (int i = 0; i < entries; ++i)
        Add(QStringLiteral("entry"));
    VmLogWindow* window = VmLogWindow::Instance();
    QSignalSpy resets(List()->model(), &QAbstractItemModel::modelReset);
    window->Timer1_Action();
    QCOMPARE(resets.size(), refills ? 1 : 0);
    window->Timer1_Action();
    QCOMPARE(resets.size(), refills ? 1 : 0);
}

void TestVmLogWindow::newEntryAtNextTick() {
    Add(QStringLiteral("first"));
    VmLogWindow* window = VmLogWindow::Instance();
    Add(QStringLiteral("second"));
    // The window copies the entries when it is created, so "second" shows only after a tick.
    QCOMPARE(List()->model()->rowCount(), 1);
    window->Timer1_Action();
    QCOMPARE(List()->model()->rowCount(), 2);
    QCOMPARE(Cell(1, 3), QStringLiteral("second"));
    // A change that keeps the highest index shows only with the next change.
    myManager->DeleteLogMessage(myManager->GetMessageByIndex(0));
    Add(QStringLiteral("third"));
    window->Timer1_Action();
    QCOMPARE(Cell(0, 3), QStringLiteral("first"));
}

void TestVmLogWindow::clearLog() {
    Add(QStringLiteral("a"));
    Add(QStringLiteral("b"));
    VmLogWindow* window = VmLogWindow::Instance();
    window->Timer1_Action();
    // The button clears the manager's entries, so its last index becomes -1.
    window->findChild<QPushButton*>(QStringLiteral("BevelButton1"))->click();
    QCOMPARE(myManager->GetLastLogMessageIndex(), -1);
    QCOMPARE(List()->model()->rowCount(), 2); // the list keeps its copy until the next tick
    window->Timer1_Action();
    QCOMPARE(List()->model()->rowCount(), 0);
}

void TestVmLogWindow::realTimerFollowsLog() {
    Add(QStringLiteral("a"));
    VmLogWindow::Instance()->show();
    Add(QStringLiteral("b"));
    // QTRY waits long enough for the one-second timer to pick up the new entry.
    QTRY_COMPARE(List()->model()->rowCount(), 2);
}

void TestVmLogWindow::closesWithStandardKey() {
    QPointer<VmLogWindow> window = VmLogWindow::Instance();
    window->show();
    // The window must count as the front window, ignoring floaters, so Ctrl+W sent to its list
    // closes it; the null QPointer shows it was deleted.
    QCOMPARE(VmStandardEvent::GetFrontWindowSkippingGlobalFloaters(), window.data());
    QTest::keyClick(List(), Qt::Key_W, Qt::ControlModifier);
    QTRY_VERIFY(window.isNull());
}

void TestVmLogWindow::resizeKeepsLayout() {
    VmLogWindow* window = VmLogWindow::Instance();
    window->show();
    window->resize(300, 300);
    window->layout()->activate();
    auto* button = window->findChild<QPushButton*>(QStringLiteral("BevelButton1"));
    const QSize listBefore = List()->size();
    // The button's distance from the right edge and its top must stay the same, so it is pinned
    // top-right while the list takes all the growth.
    const int buttonFromRight = window->width() - button->geometry().left();
    const int buttonTop = button->geometry().top();
    window->resize(500, 450);
    window->layout()->activate();
    QCOMPARE(List()->size(), listBefore + QSize(200, 150));
    QCOMPARE(window->width() - button->geometry().left(), buttonFromRight);
    QCOMPARE(button->geometry().top(), buttonTop);
}

VORL_TEST_MAIN(TestVmLogWindow)
#include "TestVmLogWindow.moc"
