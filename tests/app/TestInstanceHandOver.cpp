/*
 * Drives a listening VmInstanceChannel from outside the program. init gives each test function a
 * fresh channel listening on a per-process socket name, and cleanup destroys it, so every test
 * starts with no open connections. Tests reach the channel in one of two ways. A second
 * VmInstanceChannel calls HandToRunningInstance on a worker thread, because that call blocks while
 * this thread's event loop must keep serving the listener. Otherwise a bare QLocalSocket writes
 * raw bytes. Results are read from the DocumentsReceived signal, whose first argument is the
 * document list, and from the disconnects the peers see.
 */
#include "app/VmInstanceChannel.h"
#include "support/VmTestPrograms.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QtConcurrent>

#include <atomic>

namespace {
// The process id keeps concurrent runs of this test binary from meeting on one socket. init, the
// worker-thread peers and the raw sockets all build the same name this way.
QString SocketName() {
    return QStringLiteral("vorl-handover-test-") + QString::number(QCoreApplication::applicationPid());
}
} // namespace

// What a running program accepts from whoever connects to its document socket.
class TestInstanceHandOver : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void oddFileNamesSurviveTheTrip();
    void rawMessages_data();
    void rawMessages();
    void overLongMessageIsCutOff();
    void floodOfHandOversNeverNests();
    void idleConnectionsAreClosed();

private:
    // Reset in cleanup, which destroys the channel and its listener before the next init listens
    // on the same name.
    std::unique_ptr<VmInstanceChannel> myRunning;
};

void TestInstanceHandOver::init() {
    myRunning = std::make_unique<VmInstanceChannel>(SocketName());
    QVERIFY(myRunning->Listen());
}

void TestInstanceHandOver::cleanup() {
    myRunning.reset();
}

void TestInstanceHandOver::oddFileNamesSurviveTheTrip() {
    const QStringList documents = {QStringLiteral("/tmp/two\nlines.tvr"),
                                   QStringLiteral("/tmp/100% Grüße.tvr"), QStringLiteral("/tmp/#hash?.tvr")};
    // A copy that starts while this one runs leaves its socket alone.
    VmInstanceChannel intruder(SocketName());
    // myRunning already holds the name, so this Listen must fail rather than take the socket over.
    QVERIFY(!intruder.Listen());
    QSignalSpy received(myRunning.get(), &VmInstanceChannel::DocumentsReceived);
    // The list is captured by value, so the worker thread holds its own copy.
    QFuture<bool> handed = QtConcurrent::run([documents] {
        VmInstanceChannel later(SocketName());
        return later.HandToRunningInstance(documents);
    });
    // wait spins this thread's event loop, and that is what lets myRunning accept and read the
    // connection while the worker blocks.
    QVERIFY(received.wait(5000));
    QCOMPARE(received.at(0).at(0).toStringList(), documents);
    QTRY_VERIFY(handed.isFinished());
    QVERIFY(handed.result());
}

void TestInstanceHandOver::rawMessages_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QStringList>("documents");
    QTest::newRow("only absolute local files")
        << QByteArray("file:///a.tvr\nhttp://example.com/b.tvr\nfile://host/c.tvr\nfile:d.tvr\nplain text\n"
                      "file:///e/../f.tvr\n\n")
        << QStringList{QStringLiteral("/a.tvr"), QStringLiteral("/f.tvr")};
    // A lone newline is a complete message with no entries, and it still yields one signal
    // carrying an empty list.
    QTest::newRow("nothing") << QByteArray("\n") << QStringList{};
}

void TestInstanceHandOver::rawMessages() {
    QFETCH(QByteArray, message);
    QFETCH(QStringList, documents);
    QSignalSpy received(myRunning.get(), &VmInstanceChannel::DocumentsReceived);
    QLocalSocket peer;
    peer.connectToServer(SocketName());
    QVERIFY(peer.waitForConnected(2000));
    // Sent in two pieces: the message counts only once it is complete.
    const qsizetype cut = message.size() / 2;
    peer.write(message.left(cut));
    peer.flush();
    // Gives the listener 50 ms to read the first half. A signal now would mean it acted on an
    // incomplete message.
    QTest::qWait(50);
    QCOMPARE(received.size(), 0);
    peer.write(message.mid(cut));
    QVERIFY(received.wait(5000));
    QCOMPARE(received.at(0).at(0).toStringList(), documents);
}

void TestInstanceHandOver::overLongMessageIsCutOff() {
    QSignalSpy received(myRunning.get(), &VmInstanceChannel::DocumentsReceived);
    QLocalSocket peer;
    peer.connectToServer(SocketName());
    QVERIFY(peer.waitForConnected(2000));
    QSignalSpy disconnected(&peer, &QLocalSocket::disconnected);
    // More than a megabyte without the closing empty line.
    QByteArray flood;
    // Each line is 1009 bytes: eight for the prefix, 1000 letters and a newline. The loop
    // therefore stops after 1117 lines, at 1127053 bytes, past 1100 KiB.
    while (flood.size() <= 1100 * 1024) {
        flood += "file:///" + QByteArray(1000, 'a') + '\n';
    }
    peer.write(flood);
    // The listener must drop the connection itself without ever emitting the partial list.
    QTRY_VERIFY_WITH_TIMEOUT(disconnected.size() > 0, 10000);
    QCOMPARE(received.size(), 0);
}

void TestInstanceHandOver::floodOfHandOversNeverNests() {
    // Thousands of hand-overs through the real socket while each opening shows a message (here an event
    // loop of its own, as a modal box runs): each opening starts only after the one before it ended, and
    // every peer gets its answer.
    int depth = 0;
    int deepest = 0;
    int delivered = 0;
    // The handler runs a nested event loop. If the channel delivered the next message from inside
    // it, depth would reach 2 and deepest would record that.
    connect(myRunning.get(), &VmInstanceChannel::DocumentsReceived, this, [&](const QStringList& documents) {
        QCOMPARE(documents.size(), 1);
        deepest = qMax(deepest, ++depth);
        ++delivered;
        QEventLoop box;
        // A 1 ms timer ends the nested loop, so each delivery holds the listener's thread only
        // briefly while other events still run.
        QTimer::singleShot(1, &box, &QEventLoop::quit);
        box.exec();
        --depth;
    });
    constexpr int kPeers = 4;
    // 4 peers times 750 gives 3000 hand-overs, each with a fresh channel and connection.
    constexpr int kEach = 750;
    std::atomic<int> taken = 0;
    std::atomic<int> finished = 0;
    QList<QFuture<void>> peers;
    for (int peer = 0; peer < kPeers; ++peer) {
        peers.append(QtConcurrent::run([&, peer] {
            for (int i = 0; i < kEach; ++i) {
                VmInstanceChannel later(SocketName());
                // Only hand-overs that report success are counted in taken. The later checks
                // compare deliveries with that count rather than with all 3000.
                if (later.HandToRunningInstance({QStringLiteral("/missing/%1-%2.tvr").arg(peer).arg(i)},
                                                5000))
                    ++taken;
            }
            ++finished;
        }));
    }
    // QTRY keeps the event loop running, so the listener serves the workers while this waits up to
    // two minutes.
    QTRY_VERIFY_WITH_TIMEOUT(finished == kPeers, 120000);
    // Each successful hand-over must be delivered exactly once, with no extra deliveries.
    QTRY_COMPARE_WITH_TIMEOUT(delivered, taken.load(), 10000);
    QCOMPARE(deepest, 1);
    QVERIFY(taken > 0);
}

void TestInstanceHandOver::idleConnectionsAreClosed() {
    // Half messages never completed: connections past the cap are closed at once, the others after five
    // idle seconds; a real hand-over then still goes through.
    constexpr int kOpened = VmInstanceChannel::kMaximumConnections + 8;
    int closed = 0;
    std::vector<std::unique_ptr<QLocalSocket>> peers;
    for (int i = 0; i < kOpened; ++i) {
        auto peer = std::make_unique<QLocalSocket>();
        connect(peer.get(), &QLocalSocket::disconnected, this, [&closed] { ++closed; });
        peer->connectToServer(SocketName());
        QVERIFY(peer->waitForConnected(2000));
        // No newline follows, so none of these messages is ever complete.
        peer->write("file:///half");
        peer->flush();
        peers.push_back(std::move(peer));
    }
    // The overflow connections must close within two seconds, far sooner than the idle limit.
    QTRY_COMPARE_WITH_TIMEOUT(closed, kOpened - VmInstanceChannel::kMaximumConnections, 2000);
    QElapsedTimer idle;
    idle.start();
    QTRY_COMPARE_WITH_TIMEOUT(closed, kOpened, VmInstanceChannel::kIdleMilliseconds + 3000);
    // Guards against closing too early. Measured from when the overflow connections closed, the
    // rest must survive the idle limit minus 1.5 s of slack.
    QVERIFY(idle.elapsed() > VmInstanceChannel::kIdleMilliseconds - 1500);

    QSignalSpy received(myRunning.get(), &VmInstanceChannel::DocumentsReceived);
    QFuture<bool> handed = QtConcurrent::run([] {
        VmInstanceChannel later(SocketName());
        return later.HandToRunningInstance({QStringLiteral("/after.tvr")});
    });
    QVERIFY(received.wait(5000));
    QTRY_VERIFY(handed.isFinished());
    QVERIFY(handed.result());
}

VORL_TEST_GUILESS_MAIN(TestInstanceHandOver)
#include "TestInstanceHandOver.moc"
