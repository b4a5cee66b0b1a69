#include "platform/VmBusyCursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QThread>

namespace {

bool OnWindowThread() {
    return qGuiApp && QThread::currentThread() == qGuiApp->thread();
}

bool BusyPointerShown() {
    const QCursor* shown = OnWindowThread() ? QGuiApplication::overrideCursor() : nullptr;
    return shown && shown->shape() == Qt::WaitCursor;
}

} // namespace

VmPointerGuard::VmPointerGuard(Qt::CursorShape shape, bool wanted) {
    if (!wanted || !OnWindowThread())
        return;
    // The platform hands the pointer to the display at once, so it changes although the window thread
    // handles no event until the work ends.
    QGuiApplication::setOverrideCursor(QCursor(shape));
    myShown = true;
}

VmPointerGuard::~VmPointerGuard() {
    if (myShown)
        QGuiApplication::restoreOverrideCursor();
}

VmBusyCursor::VmBusyCursor(bool needed)
    : VmPointerGuard(Qt::WaitCursor, needed) {}

VmOrdinaryCursor::VmOrdinaryCursor()
    : VmPointerGuard(Qt::ArrowCursor, BusyPointerShown()) {}
