#include "support/VmLoopWait.h"

#include "support/VmStallWatch.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QTimer>

#include <cstdio>
#include <dirent.h>

namespace {

// How often a wait looks at its condition. The loop wakes for everything else as it comes, so this only sets
// how soon a wait notices that it is over.
constexpr int kLookMs = 10;

// How often WhileWorking looks at the process's work, and the share of that interval in which the process
// must have worked for it to count as work: a thread with work to do runs or waits for a core the whole
// interval, where the waiting thread's look takes well under a hundredth of it.
constexpr int kWorkLookMs = 500;
constexpr double kWorkingShare = 0.1;

// What the system counts for one thread of this process: how long it has waited on a run queue for a core
// (the second field of its schedstat), and how often it was taken off a core while it could have gone on.
struct ThreadCounts {
    double waitedMs = 0;
    unsigned long long preempted = 0;
};

QHash<QByteArray, ThreadCounts> Threads() {
    QHash<QByteArray, ThreadCounts> threads;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return threads;
    while (const dirent* task = readdir(tasks)) {
        if (task->d_name[0] == '.')
            continue;
        const QByteArray folder = QByteArray("/proc/self/task/") + task->d_name;
        const QByteArray schedstat = folder + "/schedstat";
        const QByteArray status = folder + "/status";
        ThreadCounts counts;
        unsigned long long ran = 0;
        unsigned long long waited = 0;
        if (FILE* file = std::fopen(schedstat.constData(), "re")) {
            if (std::fscanf(file, "%llu %llu", &ran, &waited) == 2)
                counts.waitedMs = double(waited) / 1e6;
            std::fclose(file);
        }
        if (FILE* file = std::fopen(status.constData(), "re")) {
            char line[256];
            while (std::fgets(line, sizeof line, file)) {
                if (std::sscanf(line, "nonvoluntary_ctxt_switches: %llu", &counts.preempted) == 1)
                    break;
            }
            std::fclose(file);
        }
        threads.insert(task->d_name, counts);
    }
    closedir(tasks);
    return threads;
}

// The work of the process between two looks: the CPU time of all its threads, and the waits for a core of
// those that were taken off a core meanwhile. A thread with work to do on a loaded machine is taken off again
// and again and waits its turn; one that only wakes for a moment (a timer, a busy bar's animation) and sleeps
// again is not, however long a loaded machine makes it wait for a core each time.
class WorkMeter {
public:
    WorkMeter()
        : myCpuMs(VmStallWatch::ProcessCpuNowMs())
        , myThreads(Threads()) {}

    // Milliseconds of work since the last look.
    double Look() {
        const double cpuMs = VmStallWatch::ProcessCpuNowMs();
        const QHash<QByteArray, ThreadCounts> threads = Threads();
        double work = cpuMs - myCpuMs;
        for (auto thread = threads.cbegin(); thread != threads.cend(); ++thread) {
            const auto before = myThreads.constFind(thread.key());
            if (before != myThreads.cend() && thread->preempted > before->preempted)
                work += thread->waitedMs - before->waitedMs;
        }
        myCpuMs = cpuMs;
        myThreads = threads;
        return work;
    }

private:
    double myCpuMs;
    QHash<QByteArray, ThreadCounts> myThreads;
};

} // namespace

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
    // What the condition looks at changes with the events this thread handles: it is looked at whenever the
    // loop has handled what came and is about to wait for more, and no timer of the wait's own wakes the
    // thread more often than the work is looked at.
    const QMetaObject::Connection handled = QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop, [&] {
            if (done())
                loop.quit();
        });
    QElapsedTimer idle;
    idle.start();
    QElapsedTimer interval;
    interval.start();
    WorkMeter work;
    QTimer look;
    look.setTimerType(Qt::PreciseTimer);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
            return;
        }
        if (work.Look() >= kWorkingShare * double(interval.restart()))
            idle.restart();
        if (idle.elapsed() >= idleMs)
            loop.quit();
    });
    look.start(kWorkLookMs);
    loop.exec();
    QObject::disconnect(handled);
    return done();
}
