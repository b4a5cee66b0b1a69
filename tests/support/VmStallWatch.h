#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <ctime>

// How long the event loop of this thread went without turning: a 10 ms timer's longest gap between two of its
// ticks (less its own 10 ms) while the watch lives. Beside it, the most CPU time the thread spent between two
// ticks: a gap in which the thread merely waited for a core (a machine busy with other programs) does not
// count there, so a test that holds that figure fails only for work done on the thread.
class VmStallWatch {
public:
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
        myTimer.start();
    }

    // The longest stall so far in milliseconds, the one still going on included.
    qint64 Longest() const { return qMax(myLongest, mySinceTick.elapsed() - 10); }
    // The most CPU time in milliseconds the thread spent between two ticks, the current gap included.
    qint64 LongestCpu() const { return qint64(qMax(myLongestCpu, ThreadCpuMs() - myCpuAtTick)); }

private:
    static double ThreadCpuMs() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    }

    QTimer myTimer;
    QElapsedTimer mySinceTick;
    qint64 myLongest = 0;
    double myCpuAtTick = 0;
    double myLongestCpu = 0;
};
