#include "core/VmTools.h"
#include "platform/VmWindowRegistry.h"

#include "support/VmMemorySettings.h"
#include "support/VmTestPrograms.h"
#include "support/VmTestSupport.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

// The offscreen screen is 800 x 800 at 0,0.
class TestVmWindowPositions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void restore_data();
    void restore();
    void withoutStore();
    void dragSavesLastPositionOnce();
    void closingWindowStoresPendingPosition();
    void reopenedWindowComesBackInPlace();
    void framedWindowLiesWhollyOnScreen_data();
    void framedWindowLiesWhollyOnScreen();
    void leadingInteger_data();
    void leadingInteger();
};

void TestVmWindowPositions::restore_data() {
    QTest::addColumn<QString>("stored"); // empty: nothing stored
    QTest::addColumn<QPoint>("position");
    const QPoint layout(33, 44);
    QTest::newRow("remembered") << QStringLiteral("120,84") << QPoint(120, 84);
    QTest::newRow("left zero") << QStringLiteral("0,84") << QPoint(0, 84);
    QTest::newRow("top zero") << QStringLiteral("120,0") << QPoint(120, 0);
    QTest::newRow("blanks and units") << QStringLiteral(" 120 , 84px") << QPoint(120, 84);
    QTest::newRow("one number") << QStringLiteral("120") << layout;
    QTest::newRow("not numbers") << QStringLiteral("left,top") << layout;
    QTest::newRow("missing value") << QStringLiteral("- not found - ") << layout;
    QTest::newRow("nothing stored") << QString() << layout;
    QTest::newRow("empty value") << QStringLiteral("<empty>") << layout;
    // The whole window comes onto the screen, keeping its size.
    QTest::newRow("partly left of screen") << QStringLiteral("-300,50") << QPoint(0, 50);
    QTest::newRow("partly below the screen") << QStringLiteral("300,700") << QPoint(300, 500);
    QTest::newRow("screen gone, far right") << QStringLiteral("5000,4000") << QPoint(400, 500);
    QTest::newRow("screen gone, far left") << QStringLiteral("-5000,-20") << QPoint(0, 0);
}

void TestVmWindowPositions::restore() {
    QFETCH(QString, stored);
    QFETCH(QPoint, position);
    VmMemorySettings settings;
    if (stored == QStringLiteral("<empty>"))
        settings.SetText(QStringLiteral("Tovrin_WindowPositionPrefix_DL"), QString());
    else if (!stored.isEmpty())
        settings.SetText(QStringLiteral("Tovrin_WindowPositionPrefix_DL"), stored);
    QWidget window;
    window.resize(400, 300);
    window.move(33, 44);
    VmTools::SetWindowPositionBasedOnPostfix(&window, QStringLiteral("DL"));
    QCOMPARE(window.pos(), position);
}

void TestVmWindowPositions::withoutStore() {
    QWidget window;
    window.move(33, 44);
    VmTools::SetWindowPositionBasedOnPostfix(&window, QStringLiteral("DL"));
    VmTools::SaveWindowPositionBasedOnPostfix(&window, QStringLiteral("DL"));
    VmTools::SetWindowPositionBasedOnPostfix(nullptr, QStringLiteral("DL"));
    VmTools::SaveWindowPositionBasedOnPostfix(nullptr, QStringLiteral("DL"));
    QCOMPARE(window.pos(), QPoint(33, 44));
    VmMemorySettings settings;
    VmTools::SaveWindowPositionBasedOnPostfix(nullptr, QStringLiteral("DL"));
    QTest::qWait(10);
    QCOMPARE(settings.WriteCount(), 0);
}

void TestVmWindowPositions::dragSavesLastPositionOnce() {
    VmMemorySettings settings;
    QWidget window;
    window.resize(200, 100);
    // A real window has children of its own beside the pending save.
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("x"), &window));
    for (int step = 1; step <= 20; ++step) {
        window.move(10 * step, 5 * step);
        VmTools::SaveWindowPositionBasedOnPostfix(&window, QStringLiteral("ITVR"));
    }
    window.move(-300, 50);
    VmTools::SaveWindowPositionBasedOnPostfix(&window, QStringLiteral("ITVR"));
    QCOMPARE(settings.WriteCount(), 0);
    QTRY_COMPARE(settings.GetText(QStringLiteral("Tovrin_WindowPositionPrefix_ITVR")),
                 QStringLiteral("-300,50"));
    QCOMPARE(settings.WriteCount(), 1);

    QWidget reopened;
    reopened.resize(400, 300);
    VmTools::SetWindowPositionBasedOnPostfix(&reopened, QStringLiteral("ITVR"));
    QCOMPARE(reopened.pos(), QPoint(0, 50));
}

void TestVmWindowPositions::closingWindowStoresPendingPosition() {
    VmMemorySettings settings;
    auto* window = new QWidget;
    window->move(120, 84);
    VmTools::SaveWindowPositionBasedOnPostfix(window, QStringLiteral("WORKP"));
    delete window;
    QCOMPARE(settings.GetText(QStringLiteral("Tovrin_WindowPositionPrefix_WORKP")), QStringLiteral("120,84"));
    QCOMPARE(settings.WriteCount(), 1);
}

namespace {
// A window that remembers its place as the program's windows do: restored when shown, saved when moved.
class RememberingWindow : public QWidget {
protected:
    void showEvent(QShowEvent* event) override {
        VmTools::SetWindowPositionBasedOnPostfix(this, QStringLiteral("DL"));
        QWidget::showEvent(event);
    }
    void moveEvent(QMoveEvent* event) override {
        QWidget::moveEvent(event);
        if (isVisible())
            VmTools::SaveWindowPositionBasedOnPostfix(this, QStringLiteral("DL"));
    }
};
} // namespace

// Under a window manager that frames its windows: a window closed and opened again stands where it stood,
// not a title bar's height higher.
void TestVmWindowPositions::reopenedWindowComesBackInPlace() {
    if (QGuiApplication::platformName() != u"xcb")
        QSKIP("needs a window manager's frames (run-with-openbox)");
    VmMemorySettings settings;
    QRect placed;
    {
        RememberingWindow window;
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, VmTestSupport::kWindowSystemWait));
        QTRY_VERIFY_WITH_TIMEOUT(window.frameGeometry().top() < window.geometry().top(),
                                 VmTestSupport::kWindowSystemWait);
        // The user drags the window by its title bar.
        window.windowHandle()->setFramePosition(QPoint(240, 160));
        QTRY_COMPARE_WITH_TIMEOUT(window.frameGeometry().topLeft(), QPoint(240, 160),
                                  VmTestSupport::kWindowSystemWait);
        placed = window.geometry();
    }
    QVERIFY(!settings.GetText(QStringLiteral("Tovrin_WindowPositionPrefix_DL")).isEmpty());
    for (int reopening = 0; reopening < 2; ++reopening) {
        RememberingWindow again;
        again.resize(300, 200);
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again, VmTestSupport::kWindowSystemWait));
        QTRY_COMPARE_WITH_TIMEOUT(again.geometry(), placed, VmTestSupport::kWindowSystemWait);
        // and stays there once the window manager has framed it.
        QTest::qWait(200);
        QCOMPARE(again.geometry(), placed);
    }
}

void TestVmWindowPositions::framedWindowLiesWhollyOnScreen_data() {
    QTest::addColumn<QString>("stored"); // empty: the window places itself
    QTest::addColumn<QPoint>("placed");  // where the window puts its content corner before it is shown
    QTest::newRow("stored at the left edge") << QStringLiteral("0,400") << QPoint();
    QTest::newRow("stored at the bottom right corner") << QStringLiteral("1200,780") << QPoint();
    QTest::newRow("centred below the screen's middle") << QString() << QPoint(500, 700);
}

// Under a window manager that frames its windows: a remembered position, or one the program picks, leaves
// the framed window wholly inside the screen's available area, and a window stored at the left edge comes
// back there.
void TestVmWindowPositions::framedWindowLiesWhollyOnScreen() {
    if (QGuiApplication::platformName() != u"xcb")
        QSKIP("needs a window manager's frames (run-with-openbox)");
    QFETCH(QString, stored);
    QFETCH(QPoint, placed);
    // The program watches its windows from its start.
    VmWindowRegistry::Instance();
    VmMemorySettings settings;
    // Another framed window of the program, as the collection window is when others open.
    QWidget first;
    first.resize(200, 100);
    first.show();
    QVERIFY(QTest::qWaitForWindowExposed(&first, VmTestSupport::kWindowSystemWait));
    QTRY_VERIFY_WITH_TIMEOUT(first.windowHandle()->frameGeometry().top() < first.geometry().top(),
                             VmTestSupport::kWindowSystemWait);
    if (!stored.isEmpty())
        settings.SetText(QStringLiteral("Tovrin_WindowPositionPrefix_DL"), stored);
    QWidget window;
    window.resize(300, 200);
    if (!placed.isNull())
        window.setGeometry(QRect(placed, window.size()));
    VmTools::SetWindowPositionBasedOnPostfix(&window, QStringLiteral("DL"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, VmTestSupport::kWindowSystemWait));
    // The frame as the window system knows it (the widget's own copy is refreshed only by its next move).
    const auto frame = [&window] {
        return window.windowHandle()->frameGeometry();
    };
    QTRY_VERIFY_WITH_TIMEOUT(frame().top() < window.geometry().top(), VmTestSupport::kWindowSystemWait);
    const QRect area = window.screen()->availableGeometry();
    QTRY_VERIFY2_WITH_TIMEOUT(area.contains(frame()),
                              qPrintable(QStringLiteral("frame %1,%2 %3x%4")
                                             .arg(frame().x())
                                             .arg(frame().y())
                                             .arg(frame().width())
                                             .arg(frame().height())),
                              VmTestSupport::kWindowSystemWait);
    QCOMPARE(window.size(), QSize(300, 200));
    if (stored.startsWith(u"0,")) {
        QCOMPARE(frame().left(), area.left());
        QCOMPARE(window.geometry().top(), 400);
    }
}

void TestVmWindowPositions::leadingInteger_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << QStringLiteral("120") << 120;
    QTest::newRow("negative") << QStringLiteral("-300") << -300;
    QTest::newRow("blanks and tail") << QStringLiteral("  84px") << 84;
    QTest::newRow("none") << QStringLiteral("- not found - ") << 0;
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("huge") << QStringLiteral("99999999999") << 2147483647;
}

void TestVmWindowPositions::leadingInteger() {
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(VmTools::LeadingInteger(text), value);
}

VORL_TEST_MAIN(TestVmWindowPositions)
#include "TestVmWindowPositions.moc"
