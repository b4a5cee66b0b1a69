#pragma once

// Timing shared by the benchmarks: wall and CPU time of one run or of the best of a few runs, and report
// lines that put each timing beside its floor, measured in the same run. A floor does the same work as the
// timed code in its plainest form (the same data, the same folding, the same I/O), so its ratio says how
// much the program's own structure costs; each benchmark states what its floors do.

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

// One line: the timing, its floor and both ratios; with a goal, whether the wall time met it.
inline void Report(const char* what, const Timing& timing, const Timing& floor, double goalMs = 0) {
    std::printf(
        "%-46s wall %8.1f ms  cpu %8.1f ms | floor wall %8.1f  cpu %8.1f | ratio wall %5.2f  cpu %5.2f", what,
        timing.wallMs, timing.cpuMs, floor.wallMs, floor.cpuMs, Ratio(timing.wallMs, floor.wallMs),
        Ratio(timing.cpuMs, floor.cpuMs));
    if (goalMs > 0)
        std::printf("  goal %5.0f ms %s", goalMs, timing.wallMs <= goalMs ? "met" : "MISSED");
    std::printf("\n");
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
