#pragma once

// Timing shared by the benchmarks: wall and CPU time of one run or of the best of a few runs, and report
// lines that put each timing beside its floor, measured in the same run. A floor does the same work as the
// timed code in its plainest form (the same data, the same folding, the same I/O), so its ratio says how
// much the program's own structure costs; each benchmark states what its floors do.
//
// The lines keep one layout, which scripts/bench gathers into one table:
//   <what>  wall X ms  cpu Y ms | floor wall A  cpu B | ratio wall R  cpu S[  goal <goal> met|MISSED]
//   <what>  memory X MB | floor A MB | ratio R[  goal <goal> met|MISSED]
// where <goal> lists "N ms" (the wall time), "ratio N" (the wall ratio) and "cpu ratio N", those that
// apply, joined by ", ". A line "== N ..."
// opens the part of a run at size N (links, rows): the lines after it belong to that size.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringMatcher>
#include <QStringView>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace VmBench {

// Wall and CPU time (every thread of the process) of one piece of work, in milliseconds.
struct Timing {
    double wallMs = 0;
    double cpuMs = 0;
};

inline double ProcessCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// One run of `work`.
inline Timing TimeOf(const std::function<void()>& work) {
    const double cpuStart = ProcessCpuMs();
    QElapsedTimer timer;
    timer.start();
    work();
    return {double(timer.nsecsElapsed()) / 1e6, ProcessCpuMs() - cpuStart};
}

// The fastest of `runs` runs of `work` (by wall time, with its CPU time); `setUp` runs outside the clock,
// and a `shown` widget paints before the clock stops.
inline Timing Best(const std::function<void()>& setUp, const std::function<void()>& work, int runs,
                   QWidget* shown = nullptr) {
    Timing best{1e300, 0};
    for (int run = 0; run < runs; ++run) {
        setUp();
        QCoreApplication::processEvents();
        const Timing one = TimeOf([&] {
            work();
            if (shown)
                shown->repaint();
        });
        if (one.wallMs < best.wallMs)
            best = one;
    }
    return best;
}

// Wall milliseconds only, for callers that compare with a goal in milliseconds.
inline double Measure(const std::function<void()>& setUp, const std::function<void()>& work, int runs,
                      QWidget* shown = nullptr) {
    return Best(setUp, work, runs, shown).wallMs;
}

inline double MillisecondsOf(const std::function<void()>& work) {
    return TimeOf(work).wallMs;
}

inline double Ratio(double value, double floor) {
    return floor > 0 ? value / floor : 0.0;
}

// What a line is held to: its wall time in milliseconds, its wall time over the floor's, its CPU time over
// the floor's, or several of these (0: none).
struct Goal {
    double ms = 0;
    double ratio = 0;
    double cpuRatio = 0;
};
inline Goal WithinMs(double ms) {
    return {ms, 0, 0};
}
inline Goal WithinRatio(double ratio) {
    return {0, ratio, 0};
}
inline Goal WithinRatios(double wall, double cpu) {
    return {0, wall, cpu};
}

namespace Detail {
inline void PrintGoal(const Goal& goal, bool met) {
    const char* separator = "  goal ";
    if (goal.ms > 0) {
        std::printf("%s%5.0f ms", separator, goal.ms);
        separator = ", ";
    }
    if (goal.ratio > 0) {
        std::printf("%sratio %4.2f", separator, goal.ratio);
        separator = ", ";
    }
    if (goal.cpuRatio > 0) {
        std::printf("%scpu ratio %4.2f", separator, goal.cpuRatio);
        separator = ", ";
    }
    if (goal.ms > 0 || goal.ratio > 0 || goal.cpuRatio > 0)
        std::printf(" %s", met ? "met" : "MISSED");
    std::printf("\n");
}
} // namespace Detail

// One line: the timing, its floor and both ratios; with a goal, whether it was met.
inline void Report(const char* what, const Timing& timing, const Timing& floor, const Goal& goal) {
    const double ratio = Ratio(timing.wallMs, floor.wallMs);
    const double cpuRatio = Ratio(timing.cpuMs, floor.cpuMs);
    std::printf(
        "%-46s wall %8.1f ms  cpu %8.1f ms | floor wall %8.1f  cpu %8.1f | ratio wall %5.2f  cpu %5.2f", what,
        timing.wallMs, timing.cpuMs, floor.wallMs, floor.cpuMs, ratio, cpuRatio);
    Detail::PrintGoal(goal, (goal.ms <= 0 || timing.wallMs <= goal.ms) &&
                                (goal.ratio <= 0 || ratio <= goal.ratio) &&
                                (goal.cpuRatio <= 0 || cpuRatio <= goal.cpuRatio));
}

inline void Report(const char* what, const Timing& timing, const Timing& floor, double goalMs = 0) {
    Report(what, timing, floor, WithinMs(goalMs));
}

// One line of memory: what the program holds beside its floor (the least the same data takes), in MB.
inline void ReportMemory(const char* what, double megabytes, double floorMegabytes, double goalRatio = 0) {
    const double ratio = Ratio(megabytes, floorMegabytes);
    std::printf("%-46s memory %8.1f MB | floor %8.1f MB | ratio %5.2f", what, megabytes, floorMegabytes,
                ratio);
    Detail::PrintGoal(WithinRatio(goalRatio), ratio <= goalRatio);
}

// Resident and peak resident set of the process, in MB.
inline double ResidentMegabytes(bool peak = false) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = peak ? QByteArrayLiteral("VmHWM:") : QByteArrayLiteral("VmRSS:");
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// The collection sizes to run at: the counts given as arguments, else the defaults.
inline std::vector<int> SizesFromArguments(int argc, char* argv[], std::vector<int> defaults) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(QString::fromLocal8Bit(argv[i]).toInt());
    return sizes.empty() ? defaults : sizes;
}

// A Smart Group filter parsed once, as the floors use it: its comma-separated entries, trimmed and folded.
inline std::vector<QStringMatcher> FilterEntries(const QString& filter) {
    std::vector<QStringMatcher> entries;
    for (QStringView entry : QStringView(filter).split(u',')) {
        if (!entry.trimmed().isEmpty())
            entries.emplace_back(entry.trimmed().toString().toCaseFolded());
    }
    return entries;
}

} // namespace VmBench
