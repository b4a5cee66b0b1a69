#pragma once

// Timing shared by the benchmarks: one timed run, best-of-a-few runs, the collection window's floor (a plain
// case-insensitive substring scan over the same addresses), and report lines with the ratio to a floor.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace VmBench {

// The best of `runs` runs of `work`, in milliseconds; `setUp` runs outside the clock, and a `shown` widget
// paints before the clock stops.
inline double Measure(const std::function<void()>& setUp, const std::function<void()>& work, int runs,
                      QWidget* shown = nullptr) {
    double best = 1e300;
    for (int run = 0; run < runs; ++run) {
        setUp();
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        work();
        if (shown)
            shown->repaint();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

// One run of `work`, in milliseconds.
inline double MillisecondsOf(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The floor: the addresses scanned for "7" without regard to case; `found` counts the hits, so the scan
// cannot be optimised away.
inline double ScanFloor(const QStringList& addresses, int& found) {
    return Measure([&found] { found = 0; },
                   [&] {
                       const QString needle = QStringLiteral("7");
                       for (const QString& address : addresses)
                           found += address.contains(needle, Qt::CaseInsensitive) ? 1 : 0;
                   },
                   5);
}

inline void ReportRatio(const char* what, double ms, double floorMs) {
    std::printf("%-40s %9.1f ms  ratio %6.1f\n", what, ms, floorMs > 0 ? ms / floorMs : 0.0);
}

inline void Report(const char* what, double ms, double floorMs, double goalMs) {
    std::printf("%-52s %8.1f ms   floor %7.1f ms   ratio %6.2f   goal %5.0f ms %s\n", what, ms, floorMs,
                floorMs > 0 ? ms / floorMs : 0.0, goalMs, ms <= goalMs ? "met" : "MISSED");
}

} // namespace VmBench
