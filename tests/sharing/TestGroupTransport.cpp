// The group socket on a scripted datagram port: packet bytes, reassembly per sender, bounds on what a sender
// can make it hold, the group-name hash and the membership protocol.

#include "sharing/EasyUDPSocket.h"
#include "support/VmFakeDatagramPort.h"
#include "support/VmTestPrograms.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

namespace {

struct Received {
    QString sender;
    qint32 command;
    QByteArray payload;
    bool operator==(const Received&) const = default;
};

// Turns spaced hex text into bytes: spaces are dropped before decoding, so "0000000a 00000005" and
// "0000000a00000005" give the same eight bytes.
QByteArray Hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

} // namespace

using namespace Qt::StringLiterals;

class TestGroupTransport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void packetBytes_data();
    void packetBytes();
    void reassembly_data();
    void reassembly();
    void floodKeepsMemoryBounded();
    void hash_data();
    void hash();
    void membership();
    void nothingBeforeBind();
};

void TestGroupTransport::packetBytes_data() {
    QTest::addColumn<qint32>("command");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("bytes");
    // A packet is a four-byte big-endian length that counts its own eight header bytes, then a
    // four-byte big-endian command, then the payload; -100 is written in two's complement as
    // ffffff9c.
    QTest::newRow("who is there") << qint32(-100) << QByteArray() << Hex("00000008 ffffff9c");
    QTest::newRow("member joined") << qint32(-101) << QByteArray() << Hex("00000008 ffffff9b");
    QTest::newRow("member left") << qint32(-102) << QByteArray() << Hex("00000008 ffffff9a");
    // The length 0c is 12: the eight header bytes plus the four payload bytes "TWU=".
    QTest::newRow("announce Me") << qint32(1) << QByteArray("TWU=") << Hex("0000000c 00000001 54 57 55 3d");
    QTest::newRow("share reply") << qint32(10) << QByteArray("TWU=") << Hex("0000000c 0000000a 54 57 55 3d");
}

void TestGroupTransport::packetBytes() {
    QFETCH(qint32, command);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, bytes);
    QCOMPARE(EasyUDPSocket::CreatePacket(command, payload), bytes);
}

// Each row: datagrams as "sender=hex", with "|" where the socket reads what has arrived so far (and once at
// the end), and the packets delivered, in order, as "sender/command/payload-hex".
void TestGroupTransport::reassembly_data() {
    QTest::addColumn<QStringList>("datagrams");
    QTest::addColumn<QStringList>("delivered");
    // 0a is 10, eight header bytes and the two payload bytes 4142, which only the second datagram
    // brings.
    QTest::newRow("split over two datagrams")
        << QStringList{u"a=0000000a00000005"_s, u"|"_s, u"a=4142"_s} << QStringList{u"a/5/4142"_s};
    // The length's first two bytes arrive alone; once the rest comes it reads 8, a packet of
    // command 9 with no payload.
    QTest::newRow("length split inside its four bytes")
        << QStringList{u"a=0000"_s, u"|"_s, u"a=000800000009"_s} << QStringList{u"a/9/"_s};
    QTest::newRow("two packets in one datagram")
        << QStringList{u"a=0000000800000008 000000090000000541"_s} << QStringList{u"a/8/"_s, u"a/5/41"_s};
    // Each read takes at most one packet per sender and goes round the senders, so a's second
    // packet waits until b's first is out.
    QTest::newRow("senders alternate, one packet each per pass")
        << QStringList{u"a=0000000800000001 0000000800000002"_s, u"b=0000000800000003 0000000800000004"_s}
        << QStringList{u"a/1/"_s, u"b/3/"_s, u"a/2/"_s, u"b/4/"_s};
    // a declares 16 bytes but sends 8, so a stays waiting while b's complete packet is still
    // delivered.
    QTest::newRow("incomplete packet blocks only its sender")
        << QStringList{u"a=0000001000000001"_s, u"b=0000000800000002"_s} << QStringList{u"b/2/"_s};
    // A length of 4 is below the header's eight bytes, so all of a's held bytes go, the valid
    // packet 2 behind it too; a's next datagram starts afresh.
    QTest::newRow("length below 8 drops the sender's bytes")
        << QStringList{u"a=0000000400000001 0000000800000002"_s, u"|"_s, u"a=0000000800000003"_s}
        << QStringList{u"a/3/"_s};
    QTest::newRow("negative length drops the sender's bytes")
        << QStringList{u"a=ffffffff00000001"_s, u"|"_s, u"a=0000000800000003"_s} << QStringList{u"a/3/"_s};
    // 00010000 is 65536, one past the largest length accepted.
    QTest::newRow("length above 65535 drops the sender's bytes")
        << QStringList{u"a=0001000000000001"_s, u"b=0000000800000002"_s, u"|"_s, u"a=0000000800000003"_s}
        << QStringList{u"b/2/"_s, u"a/3/"_s};
}

void TestGroupTransport::reassembly() {
    QFETCH(QStringList, datagrams);
    QFETCH(QStringList, delivered);
    // The socket takes ownership of the port; the raw pointer stays usable only while the socket
    // lives, which is the whole test.
    auto* port = new VmFakeDatagramPort;
    EasyUDPSocket socket{std::unique_ptr<VmDatagramPort>(port)};
    QStringList got;
    connect(&socket, &EasyUDPSocket::ReceivedMessage, this,
            [&got](const QString& sender, qint32 command, const QByteArray& data) {
                // Each delivery is written as sender/command/payload-hex, the form of the rows'
                // expected list.
                got.append(sender + u'/' + QString::number(command) + u'/' +
                           QString::fromLatin1(data.toHex()));
            });
    // Text before '=' is the sender and text after it is hex; a lone "|" makes the socket read
    // what is queued so far.
    for (const QString& datagram : std::as_const(datagrams)) {
        if (datagram == u"|"_s)
            Q_EMIT port->DataAvailable();
        else
            port->Queue(datagram.section(u'=', 0, 0), Hex(datagram.section(u'=', 1).toLatin1().constData()));
    }
    // A last read picks up whatever the final "|" left behind.
    Q_EMIT port->DataAvailable();
    // A turn that runs out (a busy machine) hands the rest on in the turns that follow.
    QTRY_COMPARE(got, delivered);
}

void TestGroupTransport::floodKeepsMemoryBounded() {
    auto* port = new VmFakeDatagramPort;
    EasyUDPSocket socket{std::unique_ptr<VmDatagramPort>(port)};
    QList<Received> got;
    connect(&socket, &EasyUDPSocket::ReceivedMessage, this,
            [&got](const QString& sender, qint32 command, const QByteArray& data) {
                got.append({sender, command, data});
            });
    // A fixed seed makes the random flood the same on every run.
    QRandomGenerator random(7);
    // Packets that declare a full length and never complete, from 1,000 senders, 20 MB in all.
    for (int round = 0; round < 20; ++round) {
        for (int sender = 0; sender < 1000; ++sender) {
            QByteArray datagram(1000, Qt::Uninitialized);
            random.fillRange(reinterpret_cast<quint32*>(datagram.data()), datagram.size() / 4);
            // In the first round each sender's packet declares 0000ffff, the largest length
            // accepted, and never completes; later rounds only add random bytes.
            if (round == 0)
                datagram.replace(0, 4, Hex("0000ffff"));
            port->Queue(QStringLiteral("10.1.%1.%2").arg(sender / 250).arg(sender % 250), datagram);
        }
        // Reads are triggered until the port is empty, so the bounds below are checked after every
        // datagram of the round has been taken.
        while (port->HasPendingDatagrams())
            Q_EMIT port->DataAvailable();
        QVERIFY(socket.HeldSenders() <= EasyUDPSocket::kMaxSenders);
        QVERIFY(socket.HeldBytes() <= EasyUDPSocket::kMaxBytesHeld);
    }
    // A well-formed packet from a newcomer still goes through.
    const int before = int(got.size());
    // A newcomer's valid packet must still be delivered once the socket has been held at its
    // limits.
    port->Inject(QStringLiteral("10.9.9.9"), EasyUDPSocket::CreatePacket(5, "SGk="));
    QTRY_COMPARE(got.size(), before + 1);
    QCOMPARE(got.last(), (Received{QStringLiteral("10.9.9.9"), 5, "SGk="}));
}

void TestGroupTransport::hash_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::newRow("the program's group") << u"Tovrin"_s << u"228.250.145.184"_s;
    // The hash ignores letter case, so the upper-case name gives the same group address.
    QTest::newRow("letter case ignored") << u"TOVRIN"_s << u"228.250.145.184"_s;
    QTest::newRow("another name") << u"abc"_s << u"232.121.218.196"_s;
    QTest::newRow("long name wraps") << QString(20, u'a') << u"225.127.209.128"_s;
    // A name that is already a class-D address is returned as it stands.
    QTest::newRow("class-D address unchanged") << u"239.255.0.1"_s << u"239.255.0.1"_s;
    // Empty numbers count as 0, so this text is taken as a class-D address and returned unchanged.
    QTest::newRow("empty numbers count as 0") << u"224..1."_s << u"224..1."_s;
}

void TestGroupTransport::hash() {
    QFETCH(QString, name);
    QFETCH(QString, address);
    QCOMPARE(EasyUDPSocket::HashGroupNameToIP(name), address);
}

void TestGroupTransport::membership() {
    auto* port = new VmFakeDatagramPort(QStringLiteral("10.0.0.1"));
    AutoDiscovery group{std::unique_ptr<VmDatagramPort>(port)};
    QSignalSpy joined(&group, &AutoDiscovery::MemberJoined);
    QSignalSpy left(&group, &AutoDiscovery::MemberLeft);
    QSignalSpy passedUp(&group, &EasyUDPSocket::ReceivedMessage);

    group.Bind(7654);
    QCOMPARE(port->boundPort, quint16(7654));
    // Binding sets 255 router hops and turns loop-back on, so the host hears its own group
    // packets.
    QCOMPARE(port->routerHops, 255);
    QVERIFY(port->SendToSelf());
    group.Register(QStringLiteral("Tovrin"));
    QCOMPARE(port->joined, QStringList{u"228.250.145.184"_s});
    // The joined announcement comes back over loop-back, so the host lists itself as a member.
    port->DeliverLoopBack();
    QCOMPARE(joined.count(), 1);
    QCOMPARE(joined.at(0).at(0).toString(), u"10.0.0.1"_s);

    // A query is answered to the asker alone; its own query comes back and is answered too.
    group.UpdateMemberList();
    // Asking who is there empties the member list first; the answers fill it again.
    QVERIFY(group.GetMemberList().isEmpty());
    port->DeliverLoopBack();
    port->Inject(QStringLiteral("10.0.0.2"), EasyUDPSocket::CreatePacket(-100, {}));
    QCOMPARE(port->writes.last().address, u"10.0.0.2"_s);
    QCOMPARE(port->WrittenCommands(), (QList<qint32>{-101, -100, -101, -101}));
    QCOMPARE(port->writes.at(2).address, u"10.0.0.1"_s);

    // Joined twice: listed twice. A leave keeps the member listed until the next query.
    port->Inject(QStringLiteral("10.0.0.3"),
                 EasyUDPSocket::CreatePacket(-101, {}) + EasyUDPSocket::CreatePacket(-101, {}));
    // Two joined packets in one datagram from the same sender give two entries; duplicates are not
    // merged.
    QCOMPARE(group.GetMemberList(), (QStringList{u"10.0.0.3"_s, u"10.0.0.3"_s}));
    port->Inject(QStringLiteral("10.0.0.3"), EasyUDPSocket::CreatePacket(-102, {}));
    QCOMPARE(left.count(), 1);
    QCOMPARE(group.GetMemberList().size(), 2);
    // Membership commands are handled here and never passed up as ReceivedMessage.
    QCOMPARE(passedUp.count(), 0);

    // Other commands go up unchanged.
    port->Inject(QStringLiteral("10.0.0.3"), EasyUDPSocket::CreatePacket(3, "YWJj"));
    QCOMPARE(passedUp.count(), 1);
    QCOMPARE(passedUp.at(0).at(1).toInt(), 3);

    // Leaving is announced with loop-back off, so the host never hears its own leave; loop-back is back on.
    group.Unregister(QStringLiteral("Tovrin"));
    QCOMPARE(port->WrittenCommands().last(), -102);
    // No leave was looped back, which shows loop-back was off while it was sent.
    QVERIFY(!port->HasPendingDatagrams());
    QVERIFY(port->SendToSelf());
    QCOMPARE(port->left, QStringList{u"228.250.145.184"_s});
}

void TestGroupTransport::nothingBeforeBind() {
    auto* port = new VmFakeDatagramPort;
    {
        // The port is owned by the group in this block; every use of the raw pointer stays inside
        // it.
        AutoDiscovery group{std::unique_ptr<VmDatagramPort>(port)};
        QSignalSpy errors(&group, &EasyUDPSocket::Error);
        group.Register(QStringLiteral("Tovrin"));
        group.UpdateMemberList();
        // Before Bind the sends still report true, though nothing reaches the port.
        QVERIFY(group.SendMessageToGroup(1, "TWU="));
        QVERIFY(group.SendMessageToIndividual(QStringLiteral("10.0.0.2"), 1, "TWU="));
        group.Unregister(QStringLiteral("Tovrin"));
        QVERIFY(port->writes.isEmpty());
        QVERIFY(port->joined.isEmpty());
        QCOMPARE(errors.count(), 0);

        // A failed bind is reported, and the socket stays silent.
        port->failBind = true;
        // A failed bind emits one Error, whose first argument is 7, and leaves the socket as if
        // never bound.
        group.Bind(7654);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toInt(), 7);
        group.Register(QStringLiteral("Tovrin"));
        QVERIFY(port->writes.isEmpty());
    }
}

VORL_TEST_GUILESS_MAIN(TestGroupTransport)
#include "TestGroupTransport.moc"
