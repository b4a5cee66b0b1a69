#include "core/VmWorkPool.h"
#include "support/VmTestPrograms.h"

#include <QImage>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <atomic>

using namespace Qt::StringLiterals;

// The program's work off the window's thread runs on a pool of its own: Qt converts and scales large
// pictures for the window on its global pool, with the window's thread waiting for the pieces, and must find
// threads there however long the program's work takes.
class TestVmWorkPool : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void picturesAreMadeWhileTheWorkFillsThePool();
};

void TestVmWorkPool::picturesAreMadeWhileTheWorkFillsThePool() {
    QThreadPool* pool = VmWorkPool();
    QVERIFY(pool);
    // Every thread of the work's pool busy with work that lasts until the test lets it go, or ten seconds.
    QSemaphore release;
    std::atomic<int> held = 0;
    const int threads = pool->maxThreadCount();
    for (int i = 0; i < threads; ++i) {
        pool->start([&] {
            ++held;
            release.tryAcquire(1, 10000);
            --held;
        });
    }
    QTRY_COMPARE(held.load(), threads);
    // A picture the size of a screen, converted and scaled as the window draws it: Qt splits both over its
    // global pool.
    QImage picture(1920, 1080, QImage::Format_ARGB32);
    picture.fill(Qt::darkCyan);
    const QImage converted = picture.convertToFormat(QImage::Format_RGB16);
    const QImage scaled = picture.scaled(1280, 720, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const int stillHeld = held.load();
    release.release(threads);
    QVERIFY(pool->waitForDone(20000));
    QVERIFY(!converted.isNull() && !scaled.isNull());
    QVERIFY2(
        stillHeld == threads,
        qPrintable(u"the picture was made only once the program's work had ended: %1 of %2 threads still "
                   u"held"_s.arg(stillHeld)
                       .arg(threads)));
}

VORL_TEST_MAIN(TestVmWorkPool)
#include "TestVmWorkPool.moc"
