#include "core/VmWorkPool.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

QThreadPool* VmWorkPool() {
    static QPointer<QThreadPool> pool;
    if (!pool) {
        // Owned by the application, which lets its work end before it goes, as it does for Qt's global pool.
        pool = new QThreadPool(QCoreApplication::instance());
        // The work mostly waits on the disk or the network: a few more threads than cores keep one long job
        // from queueing the rest behind it.
        pool->setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
    }
    return pool;
}
