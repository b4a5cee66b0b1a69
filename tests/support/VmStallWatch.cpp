#include "support/VmStallWatch.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <ctime>

namespace {

// How many deliveries of events are under way on this thread, one inside another.
thread_local int theDepth = 0;
// The watches alive; only the window thread touches the list, other threads only the count.
std::atomic<int> theWatchCount{0};
bool theDeliveriesReported = false;

std::vector<VmStallWatch*>& Watches() {
    static std::vector<VmStallWatch*> watches;
    return watches;
}

bool Watched() {
    return theWatchCount.load(std::memory_order_relaxed) > 0 &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

double CpuMs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

} // namespace

double VmStallWatch::ThreadCpuMs() {
    return CpuMs(CLOCK_THREAD_CPUTIME_ID);
}

void VmStallWatch::WorkFor(double ms) {
    for (const double start = ThreadCpuMs(); ThreadCpuMs() - start < ms;) {
    }
}

VmStallWatch::Delivery::Delivery() {
    const int depth = theDepth++;
    if (Watched()) {
        for (VmStallWatch* watch : Watches()) {
            watch->Entered(depth);
        }
    }
}

VmStallWatch::Delivery::~Delivery() {
    const int depth = --theDepth;
    if (Watched()) {
        for (VmStallWatch* watch : Watches()) {
            watch->Left(depth);
        }
    }
}

void VmStallWatch::DeliveriesReported() {
    theDeliveriesReported = true;
}

VmStallWatch::VmStallWatch(std::function<void()> probe)
    : myProbe(std::move(probe)) {
    if (!theDeliveriesReported) {
        qFatal(
            "VmStallWatch: the application object does not report its deliveries (make a VmTestApplication)");
    }
    myLoopDepth = theDepth;
    myLastLeft = ThreadCpuMs();
    myProcessCpuAtStart = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread());
    for (auto signal : {&QAbstractEventDispatcher::awake, &QAbstractEventDispatcher::aboutToBlock}) {
        myConnections.push_back(QObject::connect(dispatcher, signal, [this] { TurnStarts(theDepth); }));
    }
    Watches().push_back(this);
    theWatchCount.fetch_add(1, std::memory_order_relaxed);
    myTimer.setTimerType(Qt::PreciseTimer);
    myTimer.setInterval(10);
    QObject::connect(&myTimer, &QTimer::timeout, [this] {
        const qint64 now = myClock.nsecsElapsed();
        myLongestGapNs = std::max(myLongestGapNs, now - myLastTickNs);
        myLastTickNs = now;
        if (myProbe) {
            myProbe();
        }
    });
    myClock.start();
    myTimer.start();
}

VmStallWatch::~VmStallWatch() {
    for (const QMetaObject::Connection& connection : myConnections) {
        QObject::disconnect(connection);
    }
    Watches().erase(std::find(Watches().begin(), Watches().end(), this));
    theWatchCount.fetch_sub(1, std::memory_order_relaxed);
}

double VmStallWatch::LongestMs() const {
    const double under = myTurn + (myCounting ? ThreadCpuMs() - myCountFrom : 0);
    return std::max(myLongest, under);
}

double VmStallWatch::LongestGapMs() const {
    const qint64 longest = std::max(myLongestGapNs, myClock.nsecsElapsed() - myLastTickNs);
    return std::max(0.0, double(longest) / 1e6 - double(myTimer.interval()));
}

double VmStallWatch::ProcessCpuMs() const {
    return CpuMs(CLOCK_PROCESS_CPUTIME_ID) - myProcessCpuAtStart;
}

void VmStallWatch::Entered(int depth) {
    if (depth <= myLoopDepth && !myCounting) {
        myLoopDepth = depth;
        myCounting = true;
        myCountFrom = ThreadCpuMs();
    }
}

void VmStallWatch::Left(int depth) {
    // Deliveries inside one of the loop's own are part of it.
    if (depth > myLoopDepth) {
        return;
    }
    const double cpu = ThreadCpuMs();
    if (depth == myLoopDepth && myCounting) {
        myTurn += cpu - myCountFrom;
        myCounting = false;
    } else if (depth < myLoopDepth) {
        // The delivery that ran a nested loop is over: no loop turned between the nested loop's last turn and
        // the end of the delivery.
        myTurn += cpu - myLastLeft;
        myLoopDepth = depth;
    }
    myLastLeft = cpu;
}

void VmStallWatch::TurnStarts(int depth) {
    const double cpu = ThreadCpuMs();
    if (myCounting) {
        // A loop nested in a delivery: what the delivery did before it is one turn.
        myTurn += cpu - myCountFrom;
        myCounting = false;
    }
    EndTurn();
    myLoopDepth = depth;
    myLastLeft = cpu;
}

void VmStallWatch::EndTurn() {
    myLongest = std::max(myLongest, myTurn);
    myTurn = 0;
}
