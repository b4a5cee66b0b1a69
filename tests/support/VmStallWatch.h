#pragma once

#include "support/VmSanitizerBuild.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QString>
#include <QTest>
#include <QTimer>

#include <functional>
#include <vector>

class QEvent;

// How long the window thread was kept from its event loop while the watch lives, in two figures:
// - LongestMs: the longest time one turn of its loop held the thread on the events that turn delivered (the
//   program's handlers, whatever they send on or wait for), which is what a user waits for before the next
//   input is read. A handler that computes, sleeps, waits on a lock, a future, a synchronous call or a slow
//   disk holds the window alike, so all of that counts; only the time the thread waited on a run queue for a
//   core is left out (the kernel keeps it per thread), which a machine busy with other programs adds to any
//   work. Work a handler does between the loops it runs itself (a modal dialog's) counts too, while such a
//   loop's own waits for events do not. Outside the deliveries nothing counts: the loop's polling and a
//   test's own work and sleeps between the passes of its waits are no time of the program.
// - LongestGapMs: the longest wall-clock time between two ticks of a 10 ms timer, less the 10 ms: what a
//   user of this machine saw, the waits for a core included.
// Beside them the CPU time the whole process spent since the watch started, on every thread: what an
// operation cost wherever it ran. A probe given to the watch runs at every tick, for what a test samples on
// the thread meanwhile.
//
// The turns are told apart by the event dispatcher's signals at each pass of a loop (a nested loop's
// included), and the deliveries are reported by the test program's application object
// (VmTestApplication), which every test program makes. A watch lives on the window thread.
class VmStallWatch {
public:
    // The longest one turn of the window thread's loop may hold it while work runs off it: what a user does
    // not notice. The sanitizer's code takes about twice the time for the same work, so its limit is twice as
    // high.
    static constexpr double kMostTurnMs = VmTestSupport::kSanitized ? 200 : 100;

    explicit VmStallWatch(std::function<void()> probe = {});
    ~VmStallWatch();
    VmStallWatch(const VmStallWatch&) = delete;
    VmStallWatch& operator=(const VmStallWatch&) = delete;

    // The longest in milliseconds one turn held the thread, the turn under way included.
    double LongestMs() const;
    // The longest turn for a message: how long it held the thread, the delivery that held it most (the
    // event's type and its receiver's class) and how much of it the thread spent on the CPU, the rest being
    // waits.
    QString LongestTurn() const;
    // The longest wall-clock stall in milliseconds, the one under way included.
    double LongestGapMs() const;
    // The CPU time in milliseconds all threads of the process spent since the watch started.
    double ProcessCpuMs() const;
    // The CPU time in milliseconds the calling thread has spent.
    static double ThreadCpuMs();
    // The CPU time in milliseconds all threads of the process have spent.
    static double ProcessCpuNowMs();
    // Keeps the calling thread at work for `ms` of its own CPU time, however loaded the machine is.
    static void WorkFor(double ms);

    // One delivery of an event, reported by the application object from the start to the end of its
    // notify().
    class Delivery {
    public:
        Delivery(const QObject* receiver, const QEvent* event);
        ~Delivery();
        Delivery(const Delivery&) = delete;
        Delivery& operator=(const Delivery&) = delete;
    };
    // Called once by the application object: its deliveries are reported.
    static void DeliveriesReported();

private:
    struct Cause {
        const char* receiver = nullptr;
        int type = 0;
    };
    // The held clock and the thread's CPU clock at one moment, or their advance over a span; in ms.
    struct Clocks {
        double held = 0;
        double cpu = 0;
        static Clocks Read();
    };
    class Now;

    void Entered(int depth, Cause cause, Now& now);
    void Left(int depth, Now& now);
    void LoopPasses(int depth, bool mayBlock);
    void Count(Clocks now);
    void EndTurn();

    std::function<void()> myProbe;
    QTimer myTimer;
    QElapsedTimer myClock;
    qint64 myLastTickNs = 0;
    qint64 myLongestGapNs = 0;
    double myProcessCpuAtStart = 0;
    // Deliveries at this depth are the outermost the watch sees (0 for the outermost loop's); code at it
    // (the loop and the test that runs it) is no time of the program. While myCounting the thread has been
    // held since myFrom (on the held clock), counted into the turn under way, myTurn so far; it is not
    // counted only outside the outermost deliveries and while a nested loop waits for events.
    int myBase = 0;
    bool myCounting = false;
    Clocks myFrom;
    Clocks myTurn;
    Clocks myLongest;
    // The outermost delivery under way, its share of the turn under way, and the one with the largest share.
    Cause myTop;
    double myTopShare = 0;
    Cause myTurnCause;
    double myTurnCauseShare = 0;
    Cause myLongestCause;
    std::vector<QMetaObject::Connection> myConnections;
};

// The window thread's turns over passes of the same operation. A turn the program really takes holds the
// thread in every pass; time the host of a virtual machine gives to other machines, which the thread's own
// clocks count as the thread's (no steal time is reported to such a guest), lands on one pass and rarely on
// the same turn of the next. So an operation is run again only while each of its passes so far had a turn
// over the limit, at most kMostPasses times, and its turns are too long only when every pass had one:
//     VmStallPasses passes;
//     while (passes.More()) {
//         const VmStallWatch stalls;
//         ... the operation, its outcome checked ...
//         passes.Take(stalls);
//     }
//     VM_VERIFY_SHORT_TURNS(passes);
// On a machine that gives the thread its time one pass runs, so the repetition costs nothing there.
class VmStallPasses {
public:
    static constexpr int kMostPasses = 3;

    // Whether a pass is to run: none has, or every one that has had a turn over the limit and fewer than
    // kMostPasses have.
    bool More() const;
    // Takes the figures of a pass that has ended.
    void Take(const VmStallWatch& watch);
    // Whether some pass kept every turn within the limit.
    bool Short() const;
    // Each pass's longest turn, as VmStallWatch::LongestTurn tells it.
    QString Figures() const;
    // The pass whose longest turn was shortest, in ms.
    double ShortestMs() const;

private:
    std::vector<std::pair<double, QString>> myPasses;
};

// Fails the test function when every pass of an operation had a turn of the window thread's loop that held
// it longer than a user tolerates.
#define VM_VERIFY_SHORT_TURNS(passes)                                                                        \
    QVERIFY2((passes).Short(), qPrintable(QStringLiteral("one turn of the window thread's loop took over "   \
                                                         "%1 ms in every pass: %2")                          \
                                              .arg(VmStallWatch::kMostTurnMs)                                \
                                              .arg((passes).Figures())))
