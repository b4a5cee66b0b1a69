#pragma once

#include <QElapsedTimer>
#include <QTimer>

// How long the event loop of this thread went without turning: a 10 ms timer's longest gap between two of its
// ticks (less its own 10 ms) while the watch lives.
class VmStallWatch {
public:
    VmStallWatch() {
        myTimer.setInterval(10);
        QObject::connect(&myTimer, &QTimer::timeout,
                         [this] { myLongest = qMax(myLongest, mySinceTick.restart() - 10); });
        mySinceTick.start();
        myTimer.start();
    }

    // The longest stall so far in milliseconds, the one still going on included.
    qint64 Longest() const { return qMax(myLongest, mySinceTick.elapsed() - 10); }

private:
    QTimer myTimer;
    QElapsedTimer mySinceTick;
    qint64 myLongest = 0;
};
