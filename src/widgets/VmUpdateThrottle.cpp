/*
 * Calls to Request while the hold timer runs only mark an update as due.
 */
#include "widgets/VmUpdateThrottle.h"

VmUpdateThrottle::VmUpdateThrottle(QObject* parent, std::function<void()> update)
    : QObject(parent)
    , myUpdate(std::move(update)) {
    myHold.setSingleShot(true);
    myHold.setInterval(kIntervalMs);
    // A due update runs and restarts the hold, so steady requests update once per interval.
    connect(&myHold, &QTimer::timeout, this, [this] {
        if (!myDue)
            return;
        myDue = false;
        myUpdate();
        myHold.start();
    });
}

void VmUpdateThrottle::Request() {
    if (myHold.isActive()) {
        myDue = true;
        return;
    }
    myUpdate();
    myHold.start();
}
