#include "support/VmStallWatch.h"
#include "support/VmTestPrograms.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

// The stall watch every stall check of the suite relies on: a turn of the window thread's loop counts the
// work of every event it delivers, and nothing else (a test's own work and sleeps between the passes of its
// waits, the loop's polling). A watch that missed work would let every such check pass.
class TestStallWatch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void turnsHoldTheWorkOfTheirDeliveries_data();
    void turnsHoldTheWorkOfTheirDeliveries();
};

namespace {

// An object whose posted events each cost the work given.
class Worker final : public QObject {
public:
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User) {
            return QObject::event(event);
        }
        VmStallWatch::WorkFor(60);
        ++done;
        return true;
    }
    int done = 0;
};

} // namespace

void TestStallWatch::turnsHoldTheWorkOfTheirDeliveries_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<double>("least");
    QTest::addColumn<double>("most");
    // A handler's work, as a stall of the program.
    QTest::newRow("one handler of 120 ms") << u"handler"_s << 120.0 << 1e9;
    // Two events posted together are delivered in one turn: the user waits for both.
    QTest::newRow("two handlers of 60 ms in one turn") << u"one turn"_s << 120.0 << 1e9;
    QTest::newRow("two handlers of 60 ms in two turns") << u"two turns"_s << 60.0 << 120.0;
    // A handler that runs a loop of its own (a modal dialog): each side of that loop is a turn, as is
    // each turn of the loop inside.
    QTest::newRow("60 ms on each side of a nested loop") << u"nested"_s << 60.0 << 120.0;
    // The test's own work and sleeps between the passes of its waits are no turn of the program.
    QTest::newRow("120 ms of the test's own work") << u"test"_s << 0.0 << 60.0;
}

void TestStallWatch::turnsHoldTheWorkOfTheirDeliveries() {
    QFETCH(QString, how);
    QFETCH(double, least);
    QFETCH(double, most);
    Worker worker;
    const VmStallWatch watch;
    if (how == u"handler"_s) {
        QTimer::singleShot(0, &worker, [&worker] {
            VmStallWatch::WorkFor(120);
            worker.done = 2;
        });
    } else if (how == u"one turn"_s) {
        QCoreApplication::postEvent(&worker, new QEvent(QEvent::User));
        QCoreApplication::postEvent(&worker, new QEvent(QEvent::User));
    } else if (how == u"two turns"_s) {
        QCoreApplication::postEvent(&worker, new QEvent(QEvent::User));
        QTimer::singleShot(50, &worker,
                           [&worker] { QCoreApplication::postEvent(&worker, new QEvent(QEvent::User)); });
    } else if (how == u"nested"_s) {
        QTimer::singleShot(0, &worker, [&worker] {
            VmStallWatch::WorkFor(60);
            QEventLoop loop;
            QTimer::singleShot(50, &loop, &QEventLoop::quit);
            loop.exec();
            VmStallWatch::WorkFor(60);
            worker.done = 2;
        });
    } else {
        VmStallWatch::WorkFor(120);
        QTest::qWait(50);
        VmStallWatch::WorkFor(120);
        worker.done = 2;
    }
    QTRY_COMPARE(worker.done, 2);
    QVERIFY2(watch.LongestMs() >= least && watch.LongestMs() < most,
             qPrintable(QString::number(watch.LongestMs())));
}

VORL_TEST_GUILESS_MAIN(TestStallWatch)
#include "TestStallWatch.moc"
