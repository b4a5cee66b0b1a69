#pragma once

#include "support/VmShownPointer.h"

#include <QElapsedTimer>
#include <QList>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <utility>
#include <vector>

// What a user sees of the window thread while the watch lives: the spans in which it was held (its event loop
// did not turn), and whether the busy pointer stood over the program's windows throughout each of them. A
// timer on the window thread marks each turn of the loop; a thread of the watch's own looks every
// millisecond or two, and while the window thread is held it notes the pointer the program shows.
//
// Spans are measured in the window thread's own CPU time as well: on a machine busy with other programs a
// moment of work can take the thread from its loop for long while it merely waits for a core. So a span
// counts by the work done in it, and its edges, where the work under way has not set its pointer yet or has
// taken it back already, are left out by that work too.
//
// Qt's record of the pointer belongs to the window thread, which may change it at any moment of a hold (the
// work under way sets it, a question in its middle shows the ordinary one, the work's end takes it back). So
// the watch's thread never reads it from Qt: the window thread publishes the pointer as it changes it
// (VmShownPointer), and again at each turn of its loop, and the watch reads what it published.
class VmHeldWindowWatch {
public:
    // A span in which the window thread did not turn its loop.
    struct Hold {
        // Wall-clock ms from the watch's start, and the span's length.
        qint64 start = 0;
        qint64 length = 0;
        // The window thread's CPU time in the span, in ms.
        qint64 work = 0;
        // The busy pointer stood whenever the watch looked in the span, its edges aside.
        bool busyThroughout = true;
        // How often the watch looked at the pointer in it.
        int looks = 0;
        // Where in the span (wall-clock ms from its start) the watch first and last saw another pointer.
        qint64 otherFrom = -1;
        qint64 otherTo = -1;
    };

    VmHeldWindowWatch() {
        VmShownPointer::Publish();
        if (pthread_getcpuclockid(pthread_self(), &myWindowThreadClock) != 0)
            myWindowThreadClock = CLOCK_MONOTONIC;
        myClock.start();
        myLastTurn = 0;
        myTurns.setInterval(2);
        QObject::connect(&myTurns, &QTimer::timeout, [this] {
            myLastTurn = myClock.elapsed();
            // A change made inside Qt, where no wrapper sees it, is published by the next turn.
            VmShownPointer::Publish();
        });
        myTurns.start();
        myLooker = std::thread([this] { Look(); });
    }
    ~VmHeldWindowWatch() { Stop(); }

    void Stop() {
        if (!myLooker.joinable())
            return;
        myTurns.stop();
        myStop = true;
        myLooker.join();
    }

    // The spans until Stop in which the window thread worked longer than `milliseconds`. The pointer is
    // looked at only from kEdgeMs of the span's work on until kEdgeMs of work before its end.
    QList<Hold> Holds(qint64 milliseconds) const {
        QList<Hold> holds;
        std::lock_guard<std::mutex> lock(myMutex);
        for (size_t i = 0; i < mySamples.size();) {
            const qint64 turn = mySamples[i].lastTurn;
            size_t end = i;
            while (end < mySamples.size() && mySamples[end].lastTurn == turn)
                ++end;
            // The span lasts until the next turn seen, or until the last look.
            const qint64 until = end < mySamples.size() ? mySamples[end].lastTurn : mySamples[end - 1].at;
            const double firstWork = mySamples[i].work;
            const double lastWork = mySamples[end - 1].work;
            Hold hold{turn, until - turn, qint64(lastWork - firstWork)};
            for (size_t k = i; k < end; ++k) {
                const Sample& sample = mySamples[k];
                if (sample.shape == kNotLooked || sample.work < firstWork + kEdgeMs ||
                    sample.work > lastWork - kEdgeMs)
                    continue;
                ++hold.looks;
                if (sample.shape != int(Qt::WaitCursor)) {
                    hold.busyThroughout = false;
                    if (hold.otherFrom < 0)
                        hold.otherFrom = sample.at - turn;
                    hold.otherTo = sample.at - turn;
                }
            }
            if (hold.work > milliseconds)
                holds.append(hold);
            i = end;
        }
        return holds;
    }

    // Whether the busy pointer stood throughout every span of more than `milliseconds` of work, and those
    // spans as a text for the test's log ("1234 ms (work 1100 ms)", followed by where in it the pointer was
    // not the busy one).
    std::pair<bool, QString> BusyOver(qint64 milliseconds) const {
        QStringList spans;
        bool busy = true;
        for (const Hold& hold : Holds(milliseconds)) {
            spans.append(
                QStringLiteral("%1 ms (work %2 ms)").arg(hold.length).arg(hold.work) +
                (hold.busyThroughout
                     ? QString()
                     : QStringLiteral(" not busy from %1 to %2 ms").arg(hold.otherFrom).arg(hold.otherTo)));
            busy = busy && hold.busyThroughout;
        }
        return {busy, spans.join(QStringLiteral(", "))};
    }

    static constexpr qint64 kEdgeMs = 30;

private:
    static constexpr int kNotLooked = -2;
    // The window thread is taken for held, and the pointer noted, once it has not turned for this long.
    static constexpr qint64 kHeldMs = 40;

    struct Sample {
        qint64 at;
        qint64 lastTurn;
        int shape;
        // The window thread's CPU time so far, in ms.
        double work;
    };

    double WindowThreadWork() const {
        timespec now{};
        clock_gettime(myWindowThreadClock, &now);
        return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    }

    void Look() {
        while (!myStop) {
            const qint64 turn = myLastTurn;
            const qint64 now = myClock.elapsed();
            const double work = WindowThreadWork();
            int shape = kNotLooked;
            if (now - turn >= kHeldMs)
                shape = VmShownPointer::Shape();
            // A turn that came meanwhile makes the look one of the loop's own time: it is not kept.
            if (myLastTurn == turn) {
                std::lock_guard<std::mutex> lock(myMutex);
                mySamples.push_back({now, turn, shape, work});
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    QElapsedTimer myClock;
    QTimer myTurns;
    clockid_t myWindowThreadClock = CLOCK_MONOTONIC;
    std::atomic<qint64> myLastTurn{0};
    std::atomic<bool> myStop{false};
    mutable std::mutex myMutex;
    std::vector<Sample> mySamples;
    std::thread myLooker;
};
