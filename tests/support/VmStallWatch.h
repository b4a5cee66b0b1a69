#pragma once

#include "support/VmSanitizerBuild.h"

#include <QElapsedTimer>
#include <QTimer>

#include <ctime>

// How long the event loop of this thread went without turning: a 10 ms timer's longest gap between two of its
// ticks (less its own 10 ms) while the watch lives. Beside it, the most CPU time the thread spent between two
// ticks: a gap in which the thread merely waited for a core (a machine busy with other programs) does not
// count there, so a test that holds that figure fails only for work done on the thread. And the CPU time the
// whole process spent since the watch started, on every thread: the work an operation cost wherever it ran,
// whatever else the machine does.
class VmStallWatch {
public:
    // The most CPU time the window thread may spend between two ticks while work runs off it: what a user
    // does not notice. The sanitizer's code takes about twice the time for the same work, so its limit is
    // twice as high.
    static constexpr qint64 kMostCpuBetweenTicksMs = VmTestSupport::kSanitized ? 200 : 100;

    VmStallWatch() {
        myTimer.setInterval(10);
        QObject::connect(&myTimer, &QTimer::timeout, [this] {
            myLongest = qMax(myLongest, mySinceTick.restart() - 10);
            const double cpu = ThreadCpuMs();
            myLongestCpu = qMax(myLongestCpu, cpu - myCpuAtTick);
            myCpuAtTick = cpu;
        });
        mySinceTick.start();
        myCpuAtTick = ThreadCpuMs();
        myProcessCpuAtStart = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
        myTimer.start();
    }

    // The longest stall so far in milliseconds, the one still going on included.
    qint64 Longest() const { return qMax(myLongest, mySinceTick.elapsed() - 10); }
    // The most CPU time in milliseconds the thread spent between two ticks, the current gap included.
    qint64 LongestCpu() const { return qint64(qMax(myLongestCpu, ThreadCpuMs() - myCpuAtTick)); }
    // The CPU time in milliseconds all threads of the process spent since the watch started.
    qint64 ProcessCpu() const { return qint64(CpuMs(CLOCK_PROCESS_CPUTIME_ID) - myProcessCpuAtStart); }

private:
    static double CpuMs(clockid_t clock) {
        timespec now{};
        clock_gettime(clock, &now);
        return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    }
    static double ThreadCpuMs() { return CpuMs(CLOCK_THREAD_CPUTIME_ID); }

    QTimer myTimer;
    QElapsedTimer mySinceTick;
    qint64 myLongest = 0;
    double myCpuAtTick = 0;
    double myLongestCpu = 0;
    double myProcessCpuAtStart = 0;
};
