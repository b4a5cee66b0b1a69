#include "platform/VmBusyCursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <ctime>

namespace {

// The guards living now, on the window thread.
int ourLiving = 0;
// Whether the pointer of the last guard to end still stands, and the timer that takes it back.
bool ourLingering = false;
QPointer<QTimer> ourGiveBack;
// The window thread's work when the timer was last started, the rounds of the loop waited for so far and
// how many of the last ones found the thread at rest.
double ourStartedAt = 0;
int ourRounds = 0;
int ourQuietRounds = 0;

// A round of the loop in which the window thread works less than this answers the user as an idle one does.
constexpr double kQuietRoundMs = 5;
// A round can be quiet while a timer in it queues the next expensive step (a list's headings fitted to its
// new rows queue the list's repaint): the thread is at rest after two quiet rounds in a row.
constexpr int kSettledAfter = 2;
// A loop that stays busy with work of its own (an animation, a transfer) gets the pointer back after so many.
constexpr int kMostRounds = 8;

bool OnWindowThread() {
    return qGuiApp && QThread::currentThread() == qGuiApp->thread();
}

bool BusyPointerShown() {
    const QCursor* shown = OnWindowThread() ? QGuiApplication::overrideCursor() : nullptr;
    return shown && shown->shape() == Qt::WaitCursor;
}

// Processor time rather than the clock: on a loaded machine an idle round may wait long for a core.
double WindowThreadWorkMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void StartRound() {
    ourStartedAt = WindowThreadWorkMs();
    ourGiveBack->start();
}

void RoundDone() {
    if (!ourLingering)
        return;
    ourQuietRounds = WindowThreadWorkMs() - ourStartedAt < kQuietRoundMs ? ourQuietRounds + 1 : 0;
    if (ourQuietRounds < kSettledAfter && ++ourRounds < kMostRounds) {
        StartRound();
        return;
    }
    ourLingering = false;
    QGuiApplication::restoreOverrideCursor();
}

// The work leaves events behind it: the layout and the repaint of what it changed, calls it queued, and
// timers of no interval that set more of that going (a list's headings fitted to its new rows, then the
// list laid out and painted again). The window thread handles them before it answers the user again, and
// with a large collection that takes a while, so the pointer stands until rounds of the loop find the
// thread at rest: a timer of no interval fires only after the events queued before it.
void GiveBackOnceSettled() {
    if (!ourGiveBack) {
        ourGiveBack = new QTimer(qGuiApp);
        ourGiveBack->setSingleShot(true);
        ourGiveBack->setInterval(0);
        QObject::connect(ourGiveBack, &QTimer::timeout, [] { RoundDone(); });
        // Qt's pointers end with the application.
        QObject::connect(ourGiveBack, &QObject::destroyed, [] { ourLingering = false; });
    }
    ourLingering = true;
    ourRounds = 0;
    ourQuietRounds = 0;
    StartRound();
}

} // namespace

VmPointerGuard::VmPointerGuard(Qt::CursorShape shape, bool wanted) {
    if (!wanted || !OnWindowThread())
        return;
    // The platform hands the pointer to the display at once, so it changes although the window thread
    // handles no event until the work ends.
    if (ourLingering) {
        // The pointer the last work left standing becomes this guard's: taken back first, it would flicker.
        ourLingering = false;
        ourGiveBack->stop();
        QGuiApplication::changeOverrideCursor(QCursor(shape));
    } else {
        QGuiApplication::setOverrideCursor(QCursor(shape));
    }
    ++ourLiving;
    myShown = true;
}

VmPointerGuard::~VmPointerGuard() {
    if (!myShown)
        return;
    // A guard inside another gives the pointer back to it at once: the outer work goes on.
    if (--ourLiving > 0 || !qGuiApp)
        QGuiApplication::restoreOverrideCursor();
    else
        GiveBackOnceSettled();
}

VmBusyCursor::VmBusyCursor(bool needed)
    : VmPointerGuard(Qt::WaitCursor, needed) {}

VmOrdinaryCursor::VmOrdinaryCursor()
    : VmPointerGuard(Qt::ArrowCursor, BusyPointerShown()) {}
