// The sharing manager on a scripted datagram port: the control messages it sends and how it answers those it
// receives, the share list, the notification registry, the packing of payloads and its failures.

#include "VmTestSharingHost.h"
#include "platform/VmSystemLog.h"
#include "sharing/ActionDelegate.h"
#include "sharing/ChatWindow.h"
#include "sharing/EasyUDPSocket.h"
#include "sharing/VmLogThrottle.h"
#include "support/VmFakeDatagramPort.h"
#include "support/VmScriptedDialogs.h"
#include "support/VmTestPrograms.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kGroup = u"228.250.145.184"_s;

// A delegate that records the names it hears and can run something when it hears one.
class Recorder final : public PureActionDelegate {
public:
    Recorder() {
        connect(this, &PureActionDelegate::ForwardAction, this, [this](const QString& name) {
            heard.append(name);
            if (onHear)
                onHear();
        });
    }
    QStringList heard;
    std::function<void()> onHear;
};

} // namespace

class TestSharingManager : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void joiningAnnouncesAndAsks();
    void sharingOnAndOff();
    void sharingNeedsACollectionWindow();
    void ownAnswerOnItsWayAfterSwitchingOff_data();
    void ownAnswerOnItsWayAfterSwitchingOff();
    void shareList_data();
    void shareList();
    void queryAnsweredOnlyWhileSharing();
    void chatLines();
    void unknownCommandIsNoticedLater();
    void failedSendsNeverEndTheProgram();
    void packing_data();
    void packing();
    void registry();
    void deliveryUsesLiveDelegatesOnly();

private:
    void Receive(const QString& sender, qint32 command, const QString& text) {
        myPort->Inject(sender, EasyUDPSocket::CreatePacket(command, VmSharingManager::PackData(text)));
    }

    VmFakeDatagramPort* myPort = nullptr;
    std::unique_ptr<VmURLSharing> myManager;
    std::unique_ptr<VmTestSharingHost> myHost;
    std::unique_ptr<VmScriptedDialogs> myDialogs;
    Recorder myShares;
};

void TestSharingManager::init() {
    myDialogs = std::make_unique<VmScriptedDialogs>();
    myPort = new VmFakeDatagramPort(u"10.0.0.1"_s);
    // Where it shares, it listens on a port of the system's choosing.
    myManager = std::make_unique<VmURLSharing>(std::unique_ptr<VmDatagramPort>(myPort), nullptr,
                                               VmTransferSettings{.port = 0});
    myHost = std::make_unique<VmTestSharingHost>(myManager.get());
    myShares.heard.clear();
    myManager->AddForwarder(u"1"_s, &myShares);
    myManager->AddForwarder(u"3"_s, &myShares);
    myManager->AddForwarder(u"5"_s, &myShares);
    myManager->AddForwarder(u"7"_s, &myShares);
}

void TestSharingManager::cleanup() {
    myManager.reset();
    myHost.reset();
    myDialogs.reset();
}

void TestSharingManager::joiningAnnouncesAndAsks() {
    myManager->JoinGroup();
    QCOMPARE(myPort->boundPort, quint16(7654));
    QCOMPARE(myPort->joined, QStringList{kGroup});
    QCOMPARE(myPort->WrittenCommands(), (QList<qint32>{-101, -100}));
    QCOMPARE(myPort->writes.at(1).address, kGroup);
    QCOMPARE(myShares.heard, QStringList{u"3"_s});
    // The host is a member of its own group.
    myPort->DeliverLoopBack();
    QCOMPARE(myManager->GetMemberIPs(), QStringList{u"10.0.0.1"_s});
    Receive(u"10.0.0.2"_s, -101, {});
    Receive(u"10.0.0.2"_s, -101, {});
    QCOMPARE(myManager->GetMemberIPs(), (QStringList{u"10.0.0.1"_s, u"10.0.0.2"_s}));
    Receive(u"10.0.0.2"_s, -102, {});
    QCOMPARE(myManager->GetMemberIPs(), QStringList{u"10.0.0.1"_s});
}

void TestSharingManager::sharingOnAndOff() {
    myManager->JoinGroup();
    myPort->writes.clear();
    myManager->SetNewSharingState(true);
    QVERIFY(myManager->IsSharing());
    QCOMPARE(myPort->WrittenCommands(), (QList<qint32>{1, 2}));
    QCOMPARE(myPort->writes.at(0).data.mid(8), "TWU="_ba);
    QCOMPARE(myPort->writes.at(1).data.size(), 8);
    QVERIFY(myManager->ListeningPort() != 0);
    // Its own announce lists this host once; its own answer to its own query finds the entry already there.
    myShares.heard.clear();
    myPort->DeliverLoopBack();
    QCOMPARE(myManager->GetSharingList(), QStringList{u"10.0.0.1/Me"_s});
    QCOMPARE(myPort->writes.last().address, u"10.0.0.1"_s);
    Receive(u"10.0.0.1"_s, 10, u"Me"_s);
    QCOMPARE(myShares.heard, QStringList{u"1"_s});

    // Switched on again: a fresh listener.
    const quint16 firstPort = myManager->ListeningPort();
    myManager->SetNewSharingState(true);
    QVERIFY(myManager->ListeningPort() != 0);
    Q_UNUSED(firstPort);

    myPort->writes.clear();
    myManager->SetNewSharingState(false);
    QVERIFY(!myManager->IsSharing());
    QCOMPARE(myPort->WrittenCommands(), QList<qint32>{6});
    myPort->DeliverLoopBack();
    QVERIFY(myManager->GetSharingList().isEmpty());
}

void TestSharingManager::sharingNeedsACollectionWindow() {
    myManager->JoinGroup();
    myPort->writes.clear();
    myHost->collectionOpen = false;
    myManager->SetNewSharingState(true);
    QVERIFY(!myManager->IsSharing());
    QVERIFY(myPort->writes.isEmpty());
    QCOMPARE(myManager->ListeningPort(), quint16(0));
}

void TestSharingManager::ownAnswerOnItsWayAfterSwitchingOff_data() {
    QTest::addColumn<bool>("withdrawSent");
    QTest::newRow("withdraw sent") << true;
    QTest::newRow("withdraw not sent (network down)") << false;
}

void TestSharingManager::ownAnswerOnItsWayAfterSwitchingOff() {
    QFETCH(bool, withdrawSent);
    myManager->JoinGroup();
    myManager->SetNewSharingState(true);
    myPort->DeliverLoopBack();
    QCOMPARE(myManager->GetSharingList(), QStringList{u"10.0.0.1/Me"_s});
    // Sharing goes off while this host's answer to its own query is still on its way back to it: the answer
    // comes after, and the share stays off the list.
    myPort->Queue(u"10.0.0.1"_s, EasyUDPSocket::CreatePacket(VmSharingManager::kControl_ShareReply,
                                                             VmSharingManager::PackData(u"Me"_s)));
    myPort->failWrites = !withdrawSent;
    myManager->SetNewSharingState(false);
    QVERIFY(myManager->GetSharingList().isEmpty());
    myPort->DeliverLoopBack();
    QVERIFY(myManager->GetSharingList().isEmpty());
    // Once its withdraw is back, nothing it sent before is still on its way: an announce from this address
    // (another copy on this host) is listed. A withdraw that was not sent never comes back.
    Receive(u"10.0.0.1"_s, VmSharingManager::kControl_ShareAnnounce, u"Me"_s);
    QCOMPARE(myManager->GetSharingList(), withdrawSent ? QStringList{u"10.0.0.1/Me"_s} : QStringList());
}

// Rows: messages received as "sender command text" one per entry; the share list and the notifications
// heard afterwards.
void TestSharingManager::shareList_data() {
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<int>("notifications");
    QTest::newRow("announce adds") << QStringList{u"10.0.0.7 1 Me"_s} << QStringList{u"10.0.0.7/Me"_s} << 1;
    QTest::newRow("same announce twice notifies once")
        << QStringList{u"10.0.0.7 1 Me"_s, u"10.0.0.7 10 Me"_s} << QStringList{u"10.0.0.7/Me"_s} << 1;
    QTest::newRow("entries compare without case")
        << QStringList{u"10.0.0.7 1 Me"_s, u"10.0.0.7 1 ME"_s} << QStringList{u"10.0.0.7/Me"_s} << 1;
    QTest::newRow("two names of one host") << QStringList{u"10.0.0.7 1 Me"_s, u"10.0.0.7 1 Other"_s}
                                           << QStringList{u"10.0.0.7/Me"_s, u"10.0.0.7/Other"_s} << 2;
    QTest::newRow("withdraw removes")
        << QStringList{u"10.0.0.7 1 Me"_s, u"10.0.0.7 6 Me"_s} << QStringList{} << 2;
    QTest::newRow("withdraw of an absent entry still notifies")
        << QStringList{u"10.0.0.7 6 Me"_s} << QStringList{} << 1;
}

void TestSharingManager::shareList() {
    QFETCH(QStringList, messages);
    QFETCH(QStringList, list);
    QFETCH(int, notifications);
    for (const QString& message : std::as_const(messages))
        Receive(message.section(u' ', 0, 0), message.section(u' ', 1, 1).toInt(), message.section(u' ', 2));
    QCOMPARE(myManager->GetSharingList(), list);
    QCOMPARE(myShares.heard.count(u"1"_s), notifications);
}

void TestSharingManager::queryAnsweredOnlyWhileSharing() {
    myManager->JoinGroup();
    myPort->DeliverLoopBack();
    myPort->writes.clear();
    Receive(u"10.0.0.9"_s, 2, {});
    QVERIFY(myPort->writes.isEmpty());
    myManager->SetNewSharingState(true);
    myPort->DeliverLoopBack();
    myPort->writes.clear();
    Receive(u"10.0.0.9"_s, 2, {});
    QCOMPARE(myPort->writes.size(), 1);
    QCOMPARE(myPort->writes.at(0).address, u"10.0.0.9"_s);
    QCOMPARE(myPort->WrittenCommands(), QList<qint32>{10});
    QCOMPARE(myPort->writes.at(0).data.mid(8), "TWU="_ba);
}

void TestSharingManager::chatLines() {
    // No chat window: the line is dropped and not shown later.
    Receive(u"192.168.1.7"_s, 5, u"early"_s);
    ChatWindow* chat = ChatWindow::Instance();
    Receive(u"192.168.1.7"_s, 5, u"Hello"_s);
    QCOMPARE(chat->Messages(), (QStringList{u"System/Welcome to Vorl chat!"_s, u"192.168.1.7/Hello"_s}));
    // Opening and closing chat windows elsewhere is heard as "5" and "7".
    Receive(u"192.168.1.7"_s, 8, {});
    Receive(u"192.168.1.7"_s, 9, {});
    QCOMPARE(myShares.heard, (QStringList{u"5"_s, u"7"_s}));
    delete chat;
}

void TestSharingManager::unknownCommandIsNoticedLater() {
    QStringList logged;
    const VmSystemLog::Sink previous =
        VmSystemLog::ReplaceSink([&logged](int, const QString& line) { logged.append(line); });
    Receive(u"10.0.0.5"_s, 3, u"abc"_s);
    Receive(u"10.0.0.5"_s, 3, u"abc"_s);
    // Nothing is shown from inside the socket's handler; the box comes from the event loop, once.
    QVERIFY(myDialogs->Shown().isEmpty());
    QTRY_COMPARE(myDialogs->Shown().size(), 1);
    QCOMPARE(myDialogs->Shown().at(0).message, u"Can't process Control from 10.0.0.5: 3abc"_s);
    QVERIFY(myManager->GetSharingList().isEmpty());
    // A flood of them shows a few boxes, not thousands.
    for (int i = 0; i < 100; ++i)
        Receive(u"10.0.0.5"_s, 3, QString::number(i));
    QTest::qWait(50);
    QVERIFY(myDialogs->Shown().size() <= 5);
    VmSystemLog::ReplaceSink(previous);
    // The log takes the throttle's lines of a minute, and no more, within the minute the flood is over in.
    QCOMPARE(logged.size(), VmLogThrottle::kLines);
    QVERIFY2(logged.filter(u"Can't process Control from "_s).size() == logged.size(),
             qPrintable(logged.join(u"; "_s)));
}

void TestSharingManager::failedSendsNeverEndTheProgram() {
    QStringList logged;
    const VmSystemLog::Sink previous =
        VmSystemLog::ReplaceSink([&logged](int, const QString& line) { logged.append(line); });
    myManager->JoinGroup();
    myPort->failWrites = true;
    // A chat line the user sends is told every time it fails.
    QVERIFY(!myManager->SendChatMessage(u"lost"_s));
    QTRY_COMPARE(myDialogs->Shown().size(), 1);
    QVERIFY(!myManager->SendChatMessage(u"lost"_s));
    QTRY_COMPARE(myDialogs->Shown().size(), 2);
    QCOMPARE(myDialogs->Shown().at(1).message,
             u"Sorry, Vorl discovered a severe network problem (E/-1001)"_s);
    // The program's own sends are told the first time only, and logged every time.
    myManager->SendControlMessage(u"10.0.0.2"_s, 10, u"Me"_s);
    myManager->SendControlMessage(u"10.0.0.2"_s, 10, u"Me"_s);
    QTRY_COMPARE(myDialogs->Shown().size(), 3);
    QCOMPARE(myDialogs->Shown().at(2).message,
             u"Sorry, Vorl discovered a severe network problem (E/-1002)"_s);
    QTest::qWait(20);
    QCOMPARE(myDialogs->Shown().size(), 3);
    QCOMPARE(logged.filter(u"severe network problem"_s).size(), 4);
    QVERIFY(logged.last().endsWith(u"(E/-1002)"_s));
    VmSystemLog::ReplaceSink(previous);
}

void TestSharingManager::packing_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("packed");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("short") << u"Me"_s << "TWU="_ba;
    QTest::newRow("not ASCII") << u"Grüße"_s << "R3LDvMOfZQ=="_ba;
    // The plain encoding cut into lines of 76 characters, at the sizes where lines and padding change.
    const auto lines = [](const QString& text) {
        const QByteArray base64 = text.toUtf8().toBase64();
        QByteArray packed;
        for (qsizetype at = 0; at < base64.size(); at += 76)
            packed += (at > 0 ? "\r\n"_ba : QByteArray()) + base64.mid(at, 76);
        return packed;
    };
    for (const int size : {1, 2, 3, 56, 57, 58, 60, 114, 115, 116}) {
        const QString text(size, u'x');
        QTest::addRow("%d bytes", size) << text << lines(text);
    }
    const QString mixed = u"Grüße, 東京 & <ümlaut/>\n"_s.repeated(40);
    QTest::newRow("many lines, not ASCII") << mixed << lines(mixed);
    // Megabytes are packed in parts side by side: each part's lines must land where they belong.
    const QString large = u"Grüße, 東京 & <ümlaut/>\n"_s.repeated(200'003);
    QTest::newRow("megabytes, packed in parts") << large << lines(large);
}

void TestSharingManager::packing() {
    QFETCH(QString, text);
    QFETCH(QByteArray, packed);
    QCOMPARE(VmSharingManager::PackData(text), packed);
    QCOMPARE(VmSharingManager::UnpackData(packed), text);
    // Lines joined by any line break read back.
    QCOMPARE(VmSharingManager::UnpackData(QByteArray(packed).replace("\r\n", "\n")), text);
}

void TestSharingManager::registry() {
    Recorder delegate;
    myManager->AddForwarder(u"2"_s, &delegate);
    myManager->AddForwarder(u"2"_s, &delegate);
    QCOMPARE(myManager->CountForwarders(u"2"_s), 1);
    myManager->ForwardNotifications(u"2"_s);
    QCOMPARE(delegate.heard, QStringList{u"2"_s});
    myManager->RemoveForwarder(u"2"_s, &delegate);
    myManager->RemoveForwarder(u"2"_s, &delegate);
    myManager->ForwardNotifications(u"2"_s);
    myManager->ForwardNotifications(u"never registered"_s);
    QCOMPARE(delegate.heard, QStringList{u"2"_s});
}

void TestSharingManager::deliveryUsesLiveDelegatesOnly() {
    // The first delegate's window closes while it acts: the second (deleted) and third (removed) are skipped.
    Recorder first;
    auto* second = new Recorder;
    Recorder third;
    for (ActionDelegate* delegate :
         {static_cast<ActionDelegate*>(&first), static_cast<ActionDelegate*>(second),
          static_cast<ActionDelegate*>(&third)})
        myManager->AddForwarder(u"x"_s, delegate);
    first.onHear = [&] {
        delete second;
        myManager->RemoveForwarder(u"x"_s, &third);
    };
    myManager->ForwardNotifications(u"x"_s);
    QCOMPARE(first.heard, QStringList{u"x"_s});
    QVERIFY(third.heard.isEmpty());
    QCOMPARE(myManager->CountForwarders(u"x"_s), 1);
}

VORL_TEST_MAIN(TestSharingManager)
#include "TestSharingManager.moc"
