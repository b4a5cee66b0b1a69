#include "support/VmStallWatch.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QMetaEnum>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

// How many deliveries of events are under way on this thread, one inside another.
thread_local int theDepth = 0;
// The watches alive; only the window thread touches the list, other threads only the count.
std::atomic<int> theWatchCount{0};
bool theDeliveriesReported = false;
// The window thread's scheduling figures, open while a watch lives: read at each delivery, so kept open.
int theSchedStat = -1;

std::vector<VmStallWatch*>& Watches() {
    static std::vector<VmStallWatch*> watches;
    return watches;
}

bool Watched() {
    return theWatchCount.load(std::memory_order_relaxed) > 0 &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

double ClockMs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

qint64 MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The window thread's held clock, in ms: the wall-clock time less all the time the thread has waited on a
// run queue for a core (the second figure of its schedstat, in ns, brought up to date whenever it gets a
// core, so current while it runs). A wait that falls between the two readings would count against one and
// not the other, so such a reading is taken again.
double HeldMs() {
    for (int attempt = 0;; ++attempt) {
        char text[128];
        const qint64 before = MonotonicNs();
        const ssize_t size = pread(theSchedStat, text, sizeof text, 0);
        const qint64 after = MonotonicNs();
        if (after - before > 100'000 && attempt < 4) {
            continue;
        }
        const char* const start = text;
        const char* const end = start + std::max<ssize_t>(size, 0);
        const char* const second = std::find(start, end, ' ');
        qint64 waitedNs = 0;
        if (second == end || std::from_chars(second + 1, end, waitedNs).ec != std::errc()) {
            qFatal("VmStallWatch: /proc/thread-self/schedstat could not be read");
        }
        return double(after - waitedNs) / 1e6;
    }
}

} // namespace

VmStallWatch::Clocks VmStallWatch::Clocks::Read() {
    return {HeldMs(), ThreadCpuMs()};
}

// The clocks read once for all watches at one mark, and only if some watch needs them.
class VmStallWatch::Now {
public:
    Clocks Get() {
        if (!myRead) {
            myClocks = Clocks::Read();
            myRead = true;
        }
        return myClocks;
    }

private:
    Clocks myClocks;
    bool myRead = false;
};

double VmStallWatch::ThreadCpuMs() {
    return ClockMs(CLOCK_THREAD_CPUTIME_ID);
}

double VmStallWatch::ProcessCpuNowMs() {
    return ClockMs(CLOCK_PROCESS_CPUTIME_ID);
}

void VmStallWatch::WorkFor(double ms) {
    for (const double start = ThreadCpuMs(); ThreadCpuMs() - start < ms;) {
    }
}

VmStallWatch::Delivery::Delivery(const QObject* receiver, const QEvent* event) {
    const int depth = theDepth++;
    if (Watched()) {
        Now now;
        const Cause cause{receiver ? receiver->metaObject()->className() : nullptr, int(event->type())};
        for (VmStallWatch* watch : Watches()) {
            watch->Entered(depth, cause, now);
        }
    }
}

VmStallWatch::Delivery::~Delivery() {
    const int depth = --theDepth;
    if (Watched()) {
        Now now;
        for (VmStallWatch* watch : Watches()) {
            watch->Left(depth, now);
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
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
        qFatal("VmStallWatch: a watch lives on the window thread");
    }
    if (Watches().empty()) {
        theSchedStat = open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
        if (theSchedStat < 0) {
            qFatal(
                "VmStallWatch: /proc/thread-self/schedstat cannot be opened: the kernel keeps no waits for a "
                "core (CONFIG_SCHED_INFO)");
        }
    }
    myBase = theDepth;
    myProcessCpuAtStart = ProcessCpuNowMs();
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread());
    myConnections.push_back(QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                                             [this] { LoopPasses(theDepth, true); }));
    myConnections.push_back(QObject::connect(dispatcher, &QAbstractEventDispatcher::awake,
                                             [this] { LoopPasses(theDepth, false); }));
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
    if (Watches().empty()) {
        close(theSchedStat);
        theSchedStat = -1;
    }
}

double VmStallWatch::LongestMs() const {
    const double under = myTurn.held + (myCounting ? HeldMs() - myFrom.held : 0);
    return std::max(myLongest.held, under);
}

QString VmStallWatch::LongestTurn() const {
    const bool ended = myLongest.held >= LongestMs();
    const Cause cause = ended ? myLongestCause : myTurnCause.receiver ? myTurnCause : myTop;
    const double cpu = ended ? myLongest.cpu : myTurn.cpu + (myCounting ? ThreadCpuMs() - myFrom.cpu : 0);
    const char* type = cause.receiver ? QMetaEnum::fromType<QEvent::Type>().valueToKey(cause.type) : nullptr;
    return QStringLiteral("%1 ms (%2 to a %3; %4 ms of it on the CPU)")
        .arg(LongestMs(), 0, 'f', 1)
        .arg(type ? QString::fromLatin1(type) : QString::number(cause.type),
             cause.receiver ? QString::fromLatin1(cause.receiver) : QStringLiteral("nothing"))
        .arg(cpu, 0, 'f', 1);
}

double VmStallWatch::LongestGapMs() const {
    const qint64 longest = std::max(myLongestGapNs, myClock.nsecsElapsed() - myLastTickNs);
    return std::max(0.0, double(longest) / 1e6 - double(myTimer.interval()));
}

double VmStallWatch::ProcessCpuMs() const {
    return ProcessCpuNowMs() - myProcessCpuAtStart;
}

void VmStallWatch::Entered(int depth, Cause cause, Now& now) {
    // The delivery that made the watch has ended: the loop it returned to is the outermost now.
    myBase = std::min(myBase, depth);
    if (depth == myBase) {
        myTop = cause;
        myTopShare = 0;
    }
    if (!myCounting) {
        myCounting = true;
        myFrom = now.Get();
    }
}

void VmStallWatch::Left(int depth, Now& now) {
    myBase = std::min(myBase, depth);
    // Deeper, the thread goes back to the handler that sent the event or to the loop that handler runs:
    // either is the program's.
    if (depth == myBase && myCounting) {
        Count(now.Get());
        myCounting = false;
    }
}

void VmStallWatch::LoopPasses(int depth, bool mayBlock) {
    if (depth < myBase) {
        return;
    }
    if (myCounting) {
        Count(Clocks::Read());
    }
    EndTurn();
    // A loop that a handler runs waits for events after it says it may block, until the delivery it waited
    // for; any other moment of the handler's, before, between or after such loops, holds the thread.
    if (depth > myBase && myCounting == mayBlock) {
        myCounting = !mayBlock;
        if (myCounting) {
            myFrom = Clocks::Read();
        }
    }
}

void VmStallWatch::Count(Clocks now) {
    const double held = now.held - myFrom.held;
    myTurn.held += held;
    myTurn.cpu += now.cpu - myFrom.cpu;
    myFrom = now;
    myTopShare += held;
    if (myTopShare > myTurnCauseShare) {
        myTurnCauseShare = myTopShare;
        myTurnCause = myTop;
    }
}

void VmStallWatch::EndTurn() {
    if (myTurn.held > myLongest.held) {
        myLongest = myTurn;
        myLongestCause = myTurnCause;
    }
    myTurn = {};
    myTopShare = 0;
    myTurnCauseShare = 0;
    myTurnCause = {};
}

bool VmStallPasses::More() const {
    return myPasses.empty() || (!Short() && int(myPasses.size()) < kMostPasses);
}

void VmStallPasses::Take(const VmStallWatch& watch) {
    myPasses.emplace_back(watch.LongestMs(), watch.LongestTurn());
}

bool VmStallPasses::Short() const {
    return !myPasses.empty() && ShortestMs() < VmStallWatch::kMostTurnMs;
}

double VmStallPasses::ShortestMs() const {
    double shortest = 1e300;
    for (const auto& pass : myPasses) {
        shortest = std::min(shortest, pass.first);
    }
    return shortest;
}

QString VmStallPasses::Figures() const {
    QStringList figures;
    for (const auto& pass : myPasses) {
        figures.append(pass.second);
    }
    return figures.join(QStringLiteral(", "));
}
