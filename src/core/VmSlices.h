#pragma once

#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <exception>
#include <numeric>
#include <thread>
#include <vector>

// Work over a long run of records split into slices on the pool's threads: at most one slice per core, none
// shorter than kLength records, so a short run stays on the calling thread.
namespace VmSlices {

constexpr qsizetype kLength = 65536;

// How many slices `items` records take: one at least, even for none.
inline qsizetype Count(qsizetype items) {
    const qsizetype cores = std::max(1, QThread::idealThreadCount());
    return std::clamp<qsizetype>((items + kLength - 1) / kLength, 1, cores);
}

// Where slice `slice` of `slices` begins; slice `slices` begins at `items`.
inline qsizetype Start(qsizetype items, qsizetype slice, qsizetype slices) {
    return items * slice / slices;
}

// Calls work(slice, from, to) once per slice, on the calling thread when there is one slice, and returns
// when every slice is done.
template <typename Work> void Run(qsizetype items, qsizetype slices, const Work& work) {
    if (slices <= 1) {
        work(qsizetype(0), qsizetype(0), items);
        return;
    }
    std::vector<qsizetype> indexes(static_cast<size_t>(slices));
    std::iota(indexes.begin(), indexes.end(), 0);
    QtConcurrent::blockingMap(indexes, [&](qsizetype slice) {
        work(slice, Start(items, slice, slices), Start(items, slice + 1, slices));
    });
}

// Calls first() on the calling thread and second() beside it on a thread of its own, and returns when both
// are done. What either throws reaches the caller, as it would from work done on the calling thread alone
// (the first one's when both throw): an exception that left a thread of its own would end the program, and
// one that left the calling thread with the other thread still running would as well.
template <typename First, typename Second> void RunBeside(const First& first, const Second& second) {
    std::exception_ptr ownFailure;
    std::exception_ptr besideFailure;
    {
        std::jthread beside([&] {
            try {
                second();
            } catch (...) {
                besideFailure = std::current_exception();
            }
        });
        try {
            first();
        } catch (...) {
            ownFailure = std::current_exception();
        }
    }
    if (ownFailure)
        std::rethrow_exception(ownFailure);
    if (besideFailure)
        std::rethrow_exception(besideFailure);
}

} // namespace VmSlices
