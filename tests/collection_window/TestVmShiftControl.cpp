#include "collection_window/VmShiftControl.h"
#include "support/VmTestPrograms.h"

#include <QTest>

// The splitter: which moves it accepts at the limits, and what a drag step does to the controls of each
// side, in both orientations.
namespace {
// The collection window's two lists and its splitter at the layout's size.
struct Layout {
    QWidget window;
    QWidget left{&window};
    QWidget right{&window};
    VmShiftControl splitter{&window};
    Layout() {
        left.setGeometry(0, 0, 212, 272);
        right.setGeometry(224, 0, 358, 272);
        splitter.setGeometry(212, 0, 13, 272);
    }
};
} // namespace

class TestVmShiftControl : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void limits_data();
    void limits();
    void dragStep();
    void refusedStepMovesNothing();
    void stackedAndAdded();
};

void TestVmShiftControl::limits_data() {
    QTest::addColumn<int>("distance");
    QTest::addColumn<bool>("valid");
    // The collection window at its layout size: groups 212 wide (minimum 150), URLs 358 (minimum 300).
    QTest::newRow("-61 leaves 151") << -61 << true;
    QTest::newRow("-62 would leave 150") << -62 << false;
    QTest::newRow("+57 leaves 301") << 57 << true;
    QTest::newRow("+58 would leave 300") << 58 << false;
    QTest::newRow("zero") << 0 << true;
}

void TestVmShiftControl::limits() {
    QFETCH(int, distance);
    Layout layout;
    layout.splitter.AssignControls(&layout.left, 150, &layout.right, 300);
    QTEST(layout.splitter.BothWidthValid(distance), "valid");
    // An empty side never refuses.
    layout.splitter.AssignControls(QList<QWidget*>{}, 150, QList<QWidget*>{&layout.right}, 300);
    QCOMPARE(layout.splitter.BothWidthValid(-1000), true);
}

void TestVmShiftControl::dragStep() {
    Layout layout;
    auto& [window, left, right, splitter] = layout;
    QWidget below(&window);
    below.setGeometry(224, 280, 100, 20);
    splitter.AssignControls(QList<QWidget*>{&left}, 150, QList<QWidget*>{&right, &below}, 50);
    // The middle of the 13-pixel grip (6.5) follows the pointer: x 27 is 20.5 to the right, taken as 20.
    splitter.DragTo(QPoint(27, 100));
    QCOMPARE(splitter.geometry(), QRect(232, 0, 13, 272));
    QCOMPARE(left.geometry(), QRect(0, 0, 232, 272));
    QCOMPARE(right.geometry(), QRect(244, 0, 338, 272));
    QCOMPARE(below.geometry(), QRect(244, 280, 80, 20));
    // Right edges stay where they were.
    QCOMPARE(right.geometry().right(), 581);
    // Half a pixel off the middle moves nothing.
    splitter.DragTo(QPoint(6, 100));
    QCOMPARE(splitter.x(), 232);
}

void TestVmShiftControl::refusedStepMovesNothing() {
    Layout layout;
    auto& [window, left, right, splitter] = layout;
    splitter.AssignControls(&left, 150, &right, 300);
    // A step past the limit is refused whole, not cut down to the limit.
    splitter.DragTo(QPoint(6 - 62, 10));
    QCOMPARE(splitter.x(), 212);
    QCOMPARE(left.width(), 212);
    QCOMPARE(right.geometry(), QRect(224, 0, 358, 272));
}

void TestVmShiftControl::stackedAndAdded() {
    QWidget window;
    QWidget top(&window), bottom(&window), extra(&window);
    top.setGeometry(0, 0, 300, 100);
    bottom.setGeometry(0, 110, 300, 100);
    extra.setGeometry(0, 0, 120, 80);
    VmShiftControl splitter(&window);
    splitter.drawVertical = true;
    splitter.setGeometry(0, 100, 300, 10);
    splitter.AssignControls(&top, 60, &bottom, 60);
    splitter.DragTo(QPoint(150, 5 + 15));
    QCOMPARE(splitter.y(), 115);
    QCOMPARE(top.height(), 115);
    QCOMPARE(bottom.geometry(), QRect(0, 125, 300, 85));

    // Side by side, a control added as "top" is a left control: its width changes.
    VmShiftControl sideBySide(&window);
    sideBySide.setGeometry(120, 0, 10, 80);
    sideBySide.AddTopControl(&extra);
    sideBySide.DragTo(QPoint(5 + 10, 0));
    QCOMPARE(extra.geometry(), QRect(0, 0, 130, 80));
}

VORL_TEST_MAIN(TestVmShiftControl)
#include "TestVmShiftControl.moc"
