#include "support/VmLoopWait.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <dirent.h>

namespace {

// How often a wait looks at its condition. The loop wakes for everything else as it comes, so this only sets
// how soon a wait notices that it is over.
constexpr int kLookMs = 10;

// How often WhileWorking looks at its condition and at the process's work, and the share of that interval
// in which the process must have worked (on any thread, running or waiting for a core) for it to count as
// work. The waiting thread's own look takes well under a hundredth of it, and even on a loaded machine it
// waits far less than that for a core to look; a thread with work to do runs or waits the whole interval.
constexpr int kWorkLookMs = 50;
constexpr double kWorkingShare = 0.1;

// The time, in nanoseconds, the thread `tid` of this process has waited on a run queue for a core (the
// second field of its schedstat); 0 when the system does not tell.
double WaitedNs(const char* tid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%s/schedstat", tid);
    FILE* file = std::fopen(path, "re");
    if (!file)
        return 0;
    unsigned long long ran = 0;
    unsigned long long waited = 0;
    const bool read = std::fscanf(file, "%llu %llu", &ran, &waited) == 2;
    std::fclose(file);
    return read ? double(waited) : 0;
}

} // namespace

double VmLoopWait::WorkMs() {
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    double ms = double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* task = readdir(tasks)) {
            if (task->d_name[0] != '.')
                ms += WaitedNs(task->d_name) / 1e6;
        }
        closedir(tasks);
    }
    return ms;
}

bool VmLoopWait::Until(const std::function<bool()>& done, int ms) {
    if (done())
        return true;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer look;
    look.setTimerType(Qt::PreciseTimer);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() >= ms)
            loop.quit();
    });
    look.start(kLookMs);
    loop.exec();
    return done();
}

void VmLoopWait::For(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

bool VmLoopWait::WhileWorking(const std::function<bool()>& done, int idleMs) {
    if (done())
        return true;
    QEventLoop loop;
    QElapsedTimer idle;
    idle.start();
    QElapsedTimer interval;
    interval.start();
    double work = WorkMs();
    QTimer look;
    look.setTimerType(Qt::PreciseTimer);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
            return;
        }
        const double now = WorkMs();
        // A thread that ended takes its waits for a core along: the sum may fall.
        if (now - work >= kWorkingShare * double(interval.restart()))
            idle.restart();
        work = now;
        if (idle.elapsed() >= idleMs)
            loop.quit();
    });
    look.start(kWorkLookMs);
    loop.exec();
    return done();
}
