// Two headless nodes in two network namespaces joined by a veth pair, talking over the real group and real
// TCP connections: members found, shares announced, asked for and withdrawn, chat both ways, an unknown
// command, a collection transfer that fills a remote collection window, and no answers once sharing is off.
// Where the namespaces cannot be made the test fails and says why.

#include "support/VmNetNamespaces.h"
#include "support/VmShareNode.h"
#include "support/VmTestPrograms.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

using Node = VmShareNode;

} // namespace

class TestSharingNamespaces : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void membersFindEachOther();
    void sharesAnnouncedAndAsked();
    void chatBothWays();
    void unknownCommandIsReported();
    void collectionTransferFillsTheRemoteWindow();
    void sharingOffStopsTheAnswers();

private:
    std::unique_ptr<VmNetNamespaces> myNet;
    std::unique_ptr<Node> myA;
    std::unique_ptr<Node> myB;
};

void TestSharingNamespaces::initTestCase() {
    QVERIFY2(!qEnvironmentVariable("VORL_SHARE_NODE").isEmpty(), "VORL_SHARE_NODE names no node program");
    myNet = std::make_unique<VmNetNamespaces>();
    QVERIFY2(myNet->IsReady(), qPrintable(u"the network namespaces could not be made (root and iproute2 are "
                                          u"needed): "_s +
                                          myNet->Error()));
    myA = std::make_unique<Node>(myNet->Prefix(0), QStringList{u"--urls"_s, u"25"_s});
    myB = std::make_unique<Node>(myNet->Prefix(1), QStringList{u"--urls"_s, u"40"_s});
    QVERIFY(myA->WaitUntilReady());
    QVERIFY(myB->WaitUntilReady());
}

void TestSharingNamespaces::cleanupTestCase() {
    myA.reset();
    myB.reset();
    myNet.reset();
}

void TestSharingNamespaces::membersFindEachOther() {
    myA->Send(u"join"_s);
    QCOMPARE(myA->WaitFor(u"member 10.77.0.1"_s), u"member 10.77.0.1"_s);
    myB->Send(u"join"_s);
    // B's announce reaches A; A's answer to B's query reaches B.
    QCOMPARE(myA->WaitFor(u"member 10.77.0.2"_s), u"member 10.77.0.2"_s);
    QCOMPARE(myB->WaitFor(u"member 10.77.0.1"_s), u"member 10.77.0.1"_s);
    QCOMPARE(myB->WaitFor(u"member 10.77.0.2"_s, 2000), u"member 10.77.0.2"_s);
}

void TestSharingNamespaces::sharesAnnouncedAndAsked() {
    myA->Forget();
    myB->Forget();
    // B shares: both list it, B through its own announce coming back.
    myB->Send(u"share on"_s);
    QCOMPARE(myA->WaitFor(u"shares "_s), u"shares 10.77.0.2/Me"_s);
    QCOMPARE(myB->WaitFor(u"shares "_s), u"shares 10.77.0.2/Me"_s);
    // A shares too; B's answer to A's query finds A already listing B, A's announce adds A at B.
    myA->Send(u"share on"_s);
    QCOMPARE(myA->WaitFor(u"shares "_s), u"shares 10.77.0.2/Me,10.77.0.1/Me"_s);
    QCOMPARE(myB->WaitFor(u"shares "_s), u"shares 10.77.0.2/Me,10.77.0.1/Me"_s);
    // A withdraws: gone everywhere. A's own entry goes at once; what A sent before comes back to it after
    // that, its withdraw last, which leaves the list without A's entry.
    myA->Send(u"share off"_s);
    QCOMPARE(myA->WaitFor(u"shares "_s), u"shares 10.77.0.2/Me"_s);
    QCOMPARE(myB->WaitFor(u"shares "_s), u"shares 10.77.0.2/Me"_s);
    const QStringList settled = myA->Drain(300).filter(u"shares"_s);
    QVERIFY2(settled.isEmpty() || settled.last() == u"shares 10.77.0.2/Me"_s,
             qPrintable(settled.join(u"; "_s)));
    myA->Forget();
    // A shares window opened later asks, and B (sharing) replies to A alone: nothing new, so nothing
    // notified.
    myA->Send(u"shares open"_s);
    const QStringList quiet = myA->Drain(300);
    QVERIFY2(quiet.filter(u"shares "_s).isEmpty(), qPrintable(quiet.join(u"; "_s)));
    myA->Send(u"shares close"_s);
}

void TestSharingNamespaces::chatBothWays() {
    myA->Send(u"chat open"_s);
    myB->Send(u"chat open"_s);
    myA->Drain(200);
    myA->Forget();
    myB->Forget();
    myA->Send(u"chat say Hello from A"_s);
    QCOMPARE(myB->WaitFor(u"chat "_s), u"chat 10.77.0.1/Hello from A"_s);
    QCOMPARE(myA->WaitFor(u"chat "_s), u"chat 10.77.0.1/Hello from A"_s);
    myB->Send(u"chat say a/b from B"_s);
    QCOMPARE(myA->WaitFor(u"chat "_s), u"chat 10.77.0.2/a/b from B"_s);
    QCOMPARE(myB->WaitFor(u"chat "_s), u"chat 10.77.0.2/a/b from B"_s);
    myA->Send(u"chat close"_s);
    // Commands run in order: once A answers this, its chat window is gone.
    myA->Send(u"members"_s);
    QVERIFY(!myA->WaitFor(u"members"_s).isEmpty());
    myB->Send(u"chat say unheard"_s);
    QCOMPARE(myB->WaitFor(u"chat "_s), u"chat 10.77.0.2/unheard"_s);
    QVERIFY(myA->Drain(300).filter(u"unheard"_s).isEmpty());
}

void TestSharingNamespaces::unknownCommandIsReported() {
    myA->Forget();
    myB->Send(u"control 10.77.0.1 3 abc"_s);
    QCOMPARE(myA->WaitFor(u"notice "_s), u"notice Can't process Control from 10.77.0.2: 3abc"_s);
}

void TestSharingNamespaces::collectionTransferFillsTheRemoteWindow() {
    myA->Forget();
    myA->Send(u"request 10.77.0.2"_s);
    // B shares 40 URLs beside its default collection's own: A's remote window holds the very same
    // collection, every link with every property and every group.
    const std::unique_ptr<VmUrlManager> shared = Node::Collection(40);
    const QString line = myA->WaitFor(u"collection 10.77.0.2 "_s);
    QVERIFY2(!line.isEmpty(), qPrintable(myA->Drain(0).join(u"; "_s)));
    QCOMPARE(line.section(u' ', 2, 2).toInt(), shared->GetNrOfURLs() + 1);
    myA->Send(u"content 10.77.0.2"_s);
    QCOMPARE(myA->WaitFor(u"content "_s), u"content 10.77.0.2 "_s + Node::Digest(*shared));
}

void TestSharingNamespaces::sharingOffStopsTheAnswers() {
    myB->Send(u"share off"_s);
    QCOMPARE(myB->WaitFor(u"shares"_s), u"shares"_s);
    myA->Forget();
    // A query gets no reply, and a request no collection.
    myA->Send(u"shares open"_s);
    myA->Send(u"request 10.77.0.2"_s);
    const QStringList seen = myA->Drain(700);
    QVERIFY2(seen.filter(u"collection "_s).isEmpty(), qPrintable(seen.join(u"; "_s)));
    QVERIFY2(seen.filter(u"shares 10.77.0.2"_s).isEmpty(), qPrintable(seen.join(u"; "_s)));
}

VORL_TEST_GUILESS_MAIN(TestSharingNamespaces)
#include "TestSharingNamespaces.moc"
