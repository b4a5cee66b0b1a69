#include "app/VmInstanceChannel.h"

#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <QtConcurrent>

namespace {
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

private:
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
    QVERIFY(!intruder.Listen());
    QSignalSpy received(myRunning.get(), &VmInstanceChannel::DocumentsReceived);
    QFuture<bool> handed = QtConcurrent::run([documents] {
        VmInstanceChannel later(SocketName());
        return later.HandToRunningInstance(documents);
    });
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
    while (flood.size() <= 1100 * 1024) {
        flood += "file:///" + QByteArray(1000, 'a') + '\n';
    }
    peer.write(flood);
    QTRY_VERIFY_WITH_TIMEOUT(disconnected.size() > 0, 10000);
    QCOMPARE(received.size(), 0);
}

QTEST_GUILESS_MAIN(TestInstanceHandOver)
#include "TestInstanceHandOver.moc"
