#pragma once

#include "support/VmSanitizerBuild.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QTest>
#include <QTimer>

#include <functional>
#include <vector>

// How long the window thread kept its event loop from turning while the watch lives, in two figures:
// - LongestMs: the most CPU time the thread spent in one turn of its loop on the events that turn delivered
//   (the program's handlers, whatever they send on), which is what a user waits for before the next input
//   is read. Only time inside deliveries counts: the loop's own polling and a test's sleeps between the
//   passes of its waits are no work of the program, and a (virtual) machine busy with other programs
//   charges a thread that wakes from a sleep, or comes back after a preemption, for milliseconds it did not
//   run, which over a wait on a loaded machine add up to more than a turn may take.
// - LongestGapMs: the longest wall-clock time between two ticks of a 10 ms timer, less the 10 ms: what a
//   user of this machine saw, the waits for a core included.
// Beside them the CPU time the whole process spent since the watch started, on every thread: what an
// operation cost wherever it ran. A probe given to the watch runs at every tick, for what a test samples on
// the thread meanwhile.
//
// The turns are told apart by the event dispatcher's signals at each pass of a loop (a nested loop's
// included), and the deliveries are reported by the test program's application object
// (VmTestApplication), which every test program makes.
class VmStallWatch {
public:
    // The most CPU time one turn of the window thread's loop may take while work runs off it: what a user
    // does not notice. The sanitizer's code takes about twice the time for the same work, so its limit is
    // twice as high.
    static constexpr double kMostTurnMs = VmTestSupport::kSanitized ? 200 : 100;

    explicit VmStallWatch(std::function<void()> probe = {});
    ~VmStallWatch();
    VmStallWatch(const VmStallWatch&) = delete;
    VmStallWatch& operator=(const VmStallWatch&) = delete;

    // The most CPU time in milliseconds one turn took, the turn under way included.
    double LongestMs() const;
    // The longest wall-clock stall in milliseconds, the one under way included.
    double LongestGapMs() const;
    // The CPU time in milliseconds all threads of the process spent since the watch started.
    double ProcessCpuMs() const;
    // The CPU time in milliseconds the calling thread has spent.
    static double ThreadCpuMs();
    // Keeps the calling thread at work for `ms` of its own CPU time, however loaded the machine is.
    static void WorkFor(double ms);

    // One delivery of an event, reported by the application object from the start to the end of its
    // notify().
    class Delivery {
    public:
        Delivery();
        ~Delivery();
        Delivery(const Delivery&) = delete;
        Delivery& operator=(const Delivery&) = delete;

    private:
        bool myWatched = false;
    };
    // Called once by the application object: its deliveries are reported.
    static void DeliveriesReported();

private:
    void Entered(int depth);
    void Left(int depth);
    void TurnStarts(int depth);
    void EndTurn();

    std::function<void()> myProbe;
    QTimer myTimer;
    QElapsedTimer myClock;
    qint64 myLastTickNs = 0;
    qint64 myLongestGapNs = 0;
    double myProcessCpuAtStart = 0;
    // The loop whose turns are measured runs at this depth of deliveries (0 for the outermost loop); the
    // turn under way has taken myTurn so far, and a delivery of that loop has been under way since
    // myCountFrom while myCounting. The loop last turned, or its last delivery ended, at myLastLeft (the
    // thread's CPU time); myLongest is the longest turn that ended.
    int myLoopDepth = 0;
    bool myCounting = false;
    double myCountFrom = 0;
    double myTurn = 0;
    double myLastLeft = 0;
    double myLongest = 0;
    std::vector<QMetaObject::Connection> myConnections;
};

// Fails the test function when one turn of the window thread's loop took more CPU time than a user tolerates
// while the watch lived.
#define VM_VERIFY_SHORT_TURNS(watch)                                                                         \
    QVERIFY2((watch).LongestMs() < VmStallWatch::kMostTurnMs,                                                \
             qPrintable(QStringLiteral("one turn of the window thread's loop took %1 ms")                    \
                            .arg((watch).LongestMs(), 0, 'f', 1)))
