#include "app/VmInstanceChannel.h"
#include "support/VmTestPrograms.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QtConcurrent>

// Documents from the command line, and those a second start hands to the running program.
class TestInstanceChannel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void documentsFromArguments();
    void secondStartHandsItsDocumentsOver();
};

void TestInstanceChannel::documentsFromArguments() {
    const QStringList documents = VmInstanceChannel::DocumentsFromArguments(
        {u"vorl"_qs, u"relative.tvr"_qs, u"--flag"_qs, u"/abs/other.tvr"_qs});
    QCOMPARE(documents,
             (QStringList{QDir::current().absoluteFilePath(u"relative.tvr"_qs), u"/abs/other.tvr"_qs}));
}

void TestInstanceChannel::secondStartHandsItsDocumentsOver() {
    const QString name = u"vorl-test-"_qs + QString::number(QCoreApplication::applicationPid());
    VmInstanceChannel second(name);
    // Nobody runs yet: the start goes on by itself.
    QVERIFY(!second.HandToRunningInstance({u"/a.tvr"_qs}));
    VmInstanceChannel running(name);
    QVERIFY(running.Listen());
    QSignalSpy received(&running, &VmInstanceChannel::DocumentsReceived);
    // The second start blocks on its socket, so it runs beside this event loop.
    QFuture<bool> handed = QtConcurrent::run([name] {
        VmInstanceChannel later(name);
        return later.HandToRunningInstance({u"/a.tvr"_qs, u"/b c.tvr"_qs});
    });
    QVERIFY(received.wait(5000));
    QCOMPARE(received.at(0).at(0).toStringList(), (QStringList{u"/a.tvr"_qs, u"/b c.tvr"_qs}));
    QTRY_VERIFY(handed.isFinished());
    QVERIFY(handed.result());
    // A program that is ending takes nothing more: the next start runs on its own at once.
    running.LetGo();
    VmInstanceChannel next(name);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!next.HandToRunningInstance({u"/c.tvr"_qs}));
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(next.Listen());
    QCOMPARE(received.size(), 1);
}

VORL_TEST_MAIN(TestInstanceChannel)
#include "TestInstanceChannel.moc"
