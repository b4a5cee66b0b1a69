#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// Brings a view up to its data at most every kIntervalMs: the first request runs the update at once, and
// requests that follow within the interval are run as one when it ends. A list fed by the network may change
// thousands of times a second; it is brought up to date, and drawn, a few times.
class VmUpdateThrottle : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 100;

    VmUpdateThrottle(QObject* parent, std::function<void()> update);

    void Request();

private:
    std::function<void()> myUpdate;
    QTimer myHold;
    bool myDue = false;
};
