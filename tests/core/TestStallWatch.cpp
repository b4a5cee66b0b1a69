#include "support/VmStallWatch.h"
#include "support/VmTestPrograms.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <future>
#include <sched.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

// The stall watch every stall check of the suite relies on: a turn of the window thread's loop counts all the
// time its deliveries hold the thread, the waits included (a sleep, a future, whatever the handler runs
// from), and nothing else (a test's own work and sleeps between the passes of its waits, the loop's polling,
// the waits for a core). A watch that missed a stall would let every such check pass.
class TestStallWatch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void turnsHoldWhatTheirDeliveriesHold_data();
    void turnsHoldWhatTheirDeliveriesHold();
    void waitsForACoreAreLeftOut();
    void passesJudgeTheOperation();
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

// Runs a loop of its own (as a modal dialog does) for 30 ms.
void NestedLoop() {
    QEventLoop loop;
    QTimer::singleShot(30, &loop, &QEventLoop::quit);
    loop.exec();
}

// The calling thread on one core of those it may use, and a thread that keeps that core busy meanwhile.
class SharedCore {
public:
    SharedCore() {
        sched_getaffinity(0, sizeof myAllowed, &myAllowed);
        CPU_ZERO(&myCore);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &myAllowed)) {
                CPU_SET(cpu, &myCore);
                break;
            }
        }
        sched_setaffinity(0, sizeof myCore, &myCore);
        myBusy = std::thread([this] {
            sched_setaffinity(0, sizeof myCore, &myCore);
            myRunning = true;
            while (!myStop) {
            }
        });
        while (!myRunning) {
            QThread::yieldCurrentThread();
        }
    }
    ~SharedCore() {
        myStop = true;
        myBusy.join();
        sched_setaffinity(0, sizeof myAllowed, &myAllowed);
    }
    SharedCore(const SharedCore&) = delete;
    SharedCore& operator=(const SharedCore&) = delete;

private:
    cpu_set_t myAllowed{};
    cpu_set_t myCore{};
    std::atomic<bool> myRunning{false};
    std::atomic<bool> myStop{false};
    std::thread myBusy;
};

} // namespace

void TestStallWatch::turnsHoldWhatTheirDeliveriesHold_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<double>("least");
    QTest::addColumn<double>("most");
    // A handler's work or wait, as a stall of the program, whatever delivered it.
    QTest::newRow("a handler's 120 ms of work") << u"work"_s << 120.0 << 1e9;
    QTest::newRow("a handler that sleeps 120 ms") << u"sleep"_s << 120.0 << 1e9;
    QTest::newRow("a handler that waits 120 ms on another thread's future") << u"future"_s << 120.0 << 1e9;
    QTest::newRow("a timer's handler that sleeps 120 ms") << u"timer"_s << 120.0 << 1e9;
    QTest::newRow("a socket notifier's handler that sleeps 120 ms") << u"socket"_s << 120.0 << 1e9;
    // Two events posted together are delivered in one turn: the user waits for both.
    QTest::newRow("two handlers of 60 ms in one turn") << u"one turn"_s << 120.0 << 1e9;
    QTest::newRow("two handlers of 60 ms in two turns") << u"two turns"_s << 60.0 << 120.0;
    // A handler that runs loops of its own (a modal dialog): what it does before, between and after them
    // is a turn each, as is each turn of a loop inside; the loops' waits for events are none.
    QTest::newRow("120 ms before a nested loop, 60 after") << u"before"_s << 120.0 << 180.0;
    QTest::newRow("60 ms before a nested loop, 120 after") << u"after"_s << 120.0 << 180.0;
    QTest::newRow("a 120 ms sleep between two nested loops") << u"between"_s << 120.0 << 180.0;
    // The test's own work and sleeps between the passes of its waits are no turn of the program.
    QTest::newRow("the test's own 120 ms of work and 120 ms of sleep") << u"test"_s << 0.0 << 60.0;
}

void TestStallWatch::turnsHoldWhatTheirDeliveriesHold() {
    QFETCH(QString, how);
    QFETCH(double, least);
    QFETCH(double, most);
    Worker worker;
    int fds[2] = {-1, -1};
    QVERIFY(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0);
    const auto closeSockets = qScopeGuard([&fds] {
        close(fds[0]);
        close(fds[1]);
    });
    QSocketNotifier readable(fds[0], QSocketNotifier::Read);
    QObject::connect(&readable, &QSocketNotifier::activated, &worker, [&worker, &readable, &fds] {
        readable.setEnabled(false);
        char byte = 0;
        QCOMPARE(read(fds[0], &byte, 1), 1);
        QThread::msleep(120);
        worker.done = 2;
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &worker, [&worker] {
        QThread::msleep(120);
        worker.done = 2;
    });
    std::promise<void> promise;
    std::thread holder;
    // A handler posted to the worker that holds the thread as `hold` does.
    const auto post = [&worker](std::function<void()> hold) {
        QMetaObject::invokeMethod(
            &worker,
            [&worker, hold = std::move(hold)] {
                hold();
                worker.done = 2;
            },
            Qt::QueuedConnection);
    };
    const VmStallWatch watch;
    if (how == u"work"_s) {
        post([] { VmStallWatch::WorkFor(120); });
    } else if (how == u"sleep"_s) {
        post([] { QThread::msleep(120); });
    } else if (how == u"future"_s) {
        holder = std::thread([&promise] {
            QThread::msleep(150);
            promise.set_value();
        });
        post([future = promise.get_future().share()] { future.wait(); });
    } else if (how == u"timer"_s) {
        timer.start(20);
    } else if (how == u"socket"_s) {
        QTest::qWait(20);
        QCOMPARE(write(fds[1], "x", 1), 1);
    } else if (how == u"one turn"_s) {
        QCoreApplication::postEvent(&worker, new QEvent(QEvent::User));
        QCoreApplication::postEvent(&worker, new QEvent(QEvent::User));
    } else if (how == u"two turns"_s) {
        QCoreApplication::postEvent(&worker, new QEvent(QEvent::User));
        QTimer::singleShot(50, &worker,
                           [&worker] { QCoreApplication::postEvent(&worker, new QEvent(QEvent::User)); });
    } else if (how == u"before"_s || how == u"after"_s || how == u"between"_s) {
        QTimer::singleShot(0, &worker, [&worker, how] {
            VmStallWatch::WorkFor(how == u"before"_s ? 120 : 60);
            NestedLoop();
            if (how == u"between"_s) {
                QThread::msleep(120);
                NestedLoop();
            }
            VmStallWatch::WorkFor(how == u"after"_s ? 120 : 60);
            worker.done = 2;
        });
    } else {
        VmStallWatch::WorkFor(120);
        QTest::qWait(30);
        QThread::msleep(120);
        QTest::qWait(30);
        worker.done = 2;
    }
    QTRY_COMPARE(worker.done, 2);
    if (holder.joinable()) {
        holder.join();
    }
    qInfo("longest turn %s", qPrintable(watch.LongestTurn()));
    QVERIFY2(watch.LongestMs() >= least && watch.LongestMs() < most,
             qPrintable(QString::number(watch.LongestMs())));
}

// A handler that shares its core with a busy thread waits for that core about as long as it works: the turn
// holds the work alone, though it took the handler far longer.
void TestStallWatch::waitsForACoreAreLeftOut() {
    const SharedCore core;
    double handlerMs = 0;
    const VmStallWatch watch;
    QTimer::singleShot(0, [&handlerMs] {
        QElapsedTimer clock;
        clock.start();
        VmStallWatch::WorkFor(60);
        handlerMs = double(clock.nsecsElapsed()) / 1e6;
    });
    QTRY_VERIFY(handlerMs > 0);
    qInfo("a turn of %.1f ms; the handler took %.1f ms", watch.LongestMs(), handlerMs);
    QVERIFY(watch.LongestMs() >= 60 && watch.LongestMs() < 90 && handlerMs >= 90);
}

// The judge over passes of one operation: a stall in every pass fails it, one in a single pass does not and
// costs one pass more, and a pass without one ends the passes.
void TestStallWatch::passesJudgeTheOperation() {
    const double kOver = VmStallWatch::kMostTurnMs + 20;
    const QList<QList<double>> stalls{{0}, {kOver, 0}, {kOver, kOver, 0}, {kOver, kOver, kOver}};
    for (const QList<double>& stall : stalls) {
        VmStallPasses passes;
        int pass = 0;
        while (passes.More()) {
            QVERIFY(pass < stall.size());
            const VmStallWatch watch;
            QTimer::singleShot(0, [ms = stall.at(pass)] { VmStallWatch::WorkFor(ms); });
            QTest::qWait(20);
            passes.Take(watch);
            ++pass;
        }
        QCOMPARE(pass, stall.size());
        QCOMPARE(passes.Short(), stall.constLast() == 0);
    }
}

VORL_TEST_GUILESS_MAIN(TestStallWatch)
#include "TestStallWatch.moc"
