#include "platform/VmBusyCursor.h"
#include "support/VmStallWatch.h"
#include "support/VmTestPrograms.h"

#include <QCursor>
#include <QGuiApplication>
#include <QList>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace {

// The override pointer's shape, or -1 while none stands.
int OverrideShape() {
    const QCursor* shown = QGuiApplication::overrideCursor();
    return shown ? int(shown->shape()) : -1;
}

// A window that notes the pointer standing whenever it paints, and paints slowly when told.
class VmNotingWindow : public QWidget {
public:
    QList<int> seen;
    double paintMs = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        seen.append(OverrideShape());
        // As a large list's repaint keeps the window thread at work.
        VmStallWatch::WorkFor(paintMs);
    }
};

} // namespace

// The pointer over the windows while work holds the window thread: it stands until what the work left behind
// has been handled, guards nest, and a question in or right after the work shows the ordinary one.
class TestVmBusyCursor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pointerStandsWhileWhatTheWorkLeftIsHandled();
    void aLoopBusyOfItsOwnGetsThePointerBack();
    void guardsNest();
};

// The work queues a call and a repaint, and starts a step that repaints slowly once the loop comes round, as
// a list's headings fitted to new rows do.
void TestVmBusyCursor::pointerStandsWhileWhatTheWorkLeftIsHandled() {
    VmNotingWindow window;
    window.resize(200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(!window.seen.isEmpty());
    window.seen.clear();
    int queuedSaw = -2;
    QTimer nextStep;
    nextStep.setSingleShot(true);
    connect(&nextStep, &QTimer::timeout, &window, [&window] {
        window.paintMs = 20;
        window.update();
    });
    {
        VmBusyCursor busy;
        window.update();
        QMetaObject::invokeMethod(
            &window, [&queuedSaw] { queuedSaw = OverrideShape(); }, Qt::QueuedConnection);
        nextStep.start(0);
    }
    QCOMPARE(OverrideShape(), int(Qt::WaitCursor));
    QTRY_COMPARE(OverrideShape(), -1);
    QCOMPARE(queuedSaw, int(Qt::WaitCursor));
    QCOMPARE(window.seen, QList<int>({int(Qt::WaitCursor), int(Qt::WaitCursor)}));
}

void TestVmBusyCursor::aLoopBusyOfItsOwnGetsThePointerBack() {
    QTimer animation;
    connect(&animation, &QTimer::timeout, [] { VmStallWatch::WorkFor(10); });
    animation.start(0);
    { const VmBusyCursor busy; }
    QTRY_COMPARE(OverrideShape(), -1);
}

// A pointer of someone else's stands beneath: the guards take back exactly their own.
void TestVmBusyCursor::guardsNest() {
    QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
    {
        const VmBusyCursor outer;
        { const VmBusyCursor inner; }
        QCOMPARE(OverrideShape(), int(Qt::WaitCursor));
        {
            const VmOrdinaryCursor question;
            QCOMPARE(OverrideShape(), int(Qt::ArrowCursor));
        }
        // The work goes on, under its pointer again at once.
        QCOMPARE(OverrideShape(), int(Qt::WaitCursor));
    }
    {
        // Work that comes before the pointer was given back takes it over.
        const VmBusyCursor next;
        QCOMPARE(OverrideShape(), int(Qt::WaitCursor));
        const VmBusyCursor notNeeded(false);
        QCOMPARE(OverrideShape(), int(Qt::WaitCursor));
    }
    {
        // A question right after the work answers, and looks it.
        const VmOrdinaryCursor question;
        QCOMPARE(OverrideShape(), int(Qt::ArrowCursor));
    }
    QTRY_COMPARE(OverrideShape(), int(Qt::CrossCursor));
    QTest::qWait(10);
    QCOMPARE(OverrideShape(), int(Qt::CrossCursor));
    QGuiApplication::restoreOverrideCursor();
    QCOMPARE(OverrideShape(), -1);
    // Without work a question leaves the pointer as it is.
    const VmOrdinaryCursor question;
    QCOMPARE(OverrideShape(), -1);
}

VORL_TEST_MAIN(TestVmBusyCursor)
#include "TestVmBusyCursor.moc"
