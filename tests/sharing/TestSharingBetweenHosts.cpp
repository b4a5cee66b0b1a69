// The application on one host and a headless node on another, two network namespaces joined by a veth pair:
// what the node, a peer on that network, lists of the application's share while its user renames the share,
// closes the collection window, loses the network and quits; what a remote collection window of the
// application shows when the peer's collection comes again without the Smart Group the window showed; and
// that a request that fails marks only the window that made it. Both hosts use the program's transfer port.
// Where the namespaces cannot be made the test fails and says why.

#include "VmSharingUserSteps.h"
#include "collection_window/WorkplaceWindow.h"
#include "sharing/VmSharingManager.h"
#include "support/VmAppTestMain.h"
#include "support/VmNetNamespaces.h"
#include "support/VmPlatformRecorders.h"
#include "support/VmScriptedDialogs.h"
#include "support/VmShareNode.h"
#include "widgets/MenuBar1.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTreeView>

using namespace Qt::StringLiterals;

namespace {

const QString kOwnAddress = VmNetNamespaces::Address(0);
const QString kPeerAddress = VmNetNamespaces::Address(1);
// The peer's share, under the node's name.
const QString kPeerShare = kPeerAddress + u"/Me"_s;
// How long the peer may take to hear what the application sent. On the pair a datagram takes well under a
// millisecond; what a user waits for is a list that changes at once, not after minutes or never.
constexpr int kHeardMs = 5000;

// The line a node prints when it lists `entries`.
QString Listed(const QStringList& entries) {
    return QString(u"shares "_s + entries.join(u',')).trimmed();
}

// Waits until the node lists exactly `entries`; what it listed last when it never did. The application lives
// in this thread: it goes on answering the peer meanwhile.
QString WaitForList(VmShareNode& node, const QStringList& entries, int milliseconds = kHeardMs) {
    const QString wanted = Listed(entries);
    QElapsedTimer clock;
    clock.start();
    QString last = u"(nothing listed)"_s;
    const bool listed = QTest::qWaitFor(
        [&] {
            for (QString line = node.WaitFor(u"shares"_s, 0); !line.isEmpty();
                 line = node.WaitFor(u"shares"_s, 0)) {
                last = line;
                if (line == wanted)
                    return true;
            }
            return false;
        },
        milliseconds);
    if (listed)
        qInfo("%s after %lld ms", qPrintable(last), clock.elapsed());
    return last;
}

} // namespace

class TestSharingBetweenHosts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void renamedShareIsAnnouncedAtOnce();
    void closingTheCollectionWindowWithdrawsTheShare();
    void withdrawThatCannotBeSentLeavesNoOwnEntry();
    void reloadedRemoteWindowShowsTheFirstGroup();
    void failedRequestMarksOnlyItsWindow();
    // The program is gone after this one: it comes last.
    void quittingWithdrawsTheShare();

private:
    // The peer's node, started anew, in the group with its shares window open.
    void StartPeer();
    // The share named `name` in Sharing Properties, and "Share Collection" chosen: the peer lists it.
    void ShareAs(const QString& name);
    // The peer switches its sharing on, and the user opens the shares window, which lists the peer's share.
    void OpenPeersShare(QPointer<QWidget>& shares);
    WorkplaceWindow* Local() const;

    std::unique_ptr<VmNetNamespaces> myNet;
    std::unique_ptr<VmShareNode> myPeer;
};

void TestSharingBetweenHosts::initTestCase() {
    QVERIFY2(!qEnvironmentVariable("VORL_SHARE_NODE").isEmpty(), "VORL_SHARE_NODE names no node program");
    myNet = std::make_unique<VmNetNamespaces>();
    QVERIFY2(myNet->IsReady(), qPrintable(u"the network namespaces could not be made (root and iproute2 are "
                                          u"needed): "_s +
                                          myNet->Error()));
    StartPeer();
    // The application's sockets are made on this thread from now on, in the first host's namespace, which
    // this test made: its group reaches the peer and nothing beyond.
    QVERIFY(myNet->Enter(0));
    qunsetenv("VORL_GROUP_OFF");
    QVERIFY(VmSharingUserSteps::StartTheProgram());
    QTRY_VERIFY(App::Instance()->GetSharingManager()->IsInGroup());
    QTRY_VERIFY_WITH_TIMEOUT(!myPeer->Drain(0).filter(u"member "_s + kOwnAddress).isEmpty(), 10000);
}

void TestSharingBetweenHosts::cleanupTestCase() {
    myPeer.reset();
    myNet.reset();
}

void TestSharingBetweenHosts::StartPeer() {
    // One copy on the peer's host at a time: an answer to one host reaches only one of the programs there.
    myPeer.reset();
    myPeer = std::make_unique<VmShareNode>(myNet->Prefix(1), QStringList{u"--urls"_s, u"600"_s});
    QVERIFY(myPeer->WaitUntilReady());
    myPeer->Send(u"join"_s);
    myPeer->Send(u"shares open"_s);
}

WorkplaceWindow* TestSharingBetweenHosts::Local() const {
    VmWorkplace* local = App::Instance()->GetLocalWorkplace();
    return local ? qobject_cast<WorkplaceWindow*>(local->Window()) : nullptr;
}

void TestSharingBetweenHosts::ShareAs(const QString& name) {
    VmURLSharing* sharing = App::Instance()->GetSharingManager();
    QVERIFY(!sharing->IsSharing());
    VmSharingUserSteps::NameTheShare(name);
    myPeer->Forget();
    MenuBar1::Instance()->Choose(u"NetworkSharemyURLs"_s);
    QVERIFY(sharing->IsSharing());
    QCOMPARE(WaitForList(*myPeer, {kOwnAddress + u'/' + name}), Listed({kOwnAddress + u'/' + name}));
}

void TestSharingBetweenHosts::OpenPeersShare(QPointer<QWidget>& shares) {
    myPeer->Forget();
    myPeer->Send(u"share on"_s);
    QCOMPARE(WaitForList(*myPeer, {kPeerShare}), Listed({kPeerShare}));
    MenuBar1::Instance()->Choose(u"NetworkSearchforotherURLs"_s);
    shares = App::Instance()->ShowWindow(u"SharesWindow"_s);
    auto* list = shares->findChild<QTreeWidget*>(u"MembersListBox"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!list->findItems(kPeerShare, Qt::MatchExactly).isEmpty(), 10000);
}

void TestSharingBetweenHosts::renamedShareIsAnnouncedAtOnce() {
    VmURLSharing* sharing = App::Instance()->GetSharingManager();
    ShareAs(u"Kitchen"_s);
    // Renamed while sharing: the peer lists the new name instead of the old one, and so does the
    // application itself.
    VmSharingUserSteps::NameTheShare(u"Attic"_s);
    QCOMPARE(WaitForList(*myPeer, {kOwnAddress + u"/Attic"_s}), Listed({kOwnAddress + u"/Attic"_s}));
    QTRY_COMPARE(sharing->GetSharingList(), QStringList{kOwnAddress + u"/Attic"_s});
    // The peer quits and starts again: asking who shares, it hears the new name alone.
    StartPeer();
    QCOMPARE(WaitForList(*myPeer, {kOwnAddress + u"/Attic"_s}), Listed({kOwnAddress + u"/Attic"_s}));
    MenuBar1::Instance()->Choose(u"NetworkSharemyURLs"_s);
    QCOMPARE(WaitForList(*myPeer, {}), Listed({}));
}

void TestSharingBetweenHosts::closingTheCollectionWindowWithdrawsTheShare() {
    VmTerminatorRecorder terminator;
    App* app = App::Instance();
    VmURLSharing* sharing = app->GetSharingManager();
    QAction* item = MenuBar1::Instance()->Item(u"NetworkSharemyURLs"_s);
    ShareAs(u"Attic"_s);
    QTRY_VERIFY(item->isChecked());
    // The drop box keeps the program running when the window that holds what the share hands out closes,
    // as its close box closes it. The share goes with that window, at the peer and at home, and the check
    // mark follows.
    MenuBar1::Instance()->Choose(u"WindowDropbox"_s);
    QPointer<WorkplaceWindow> window = Local();
    QVERIFY(window && window->close());
    QTRY_VERIFY(window.isNull() || !window->isVisible());
    QVERIFY(terminator.QuitCodes().isEmpty());
    QCOMPARE(WaitForList(*myPeer, {}), Listed({}));
    QVERIFY(!sharing->IsSharing());
    QVERIFY(sharing->GetSharingList().isEmpty());
    QTRY_VERIFY(!item->isChecked());
    // A collection window opened again does not share by itself: the user switches sharing on again.
    MenuBar1::Instance()->Choose(u"WindowWorkplace"_s);
    QTRY_VERIFY(Local() && Local()->isVisible());
    QTRY_VERIFY(sharing->IsInGroup());
    app->Event_EnableMenuItems();
    QVERIFY(!sharing->IsSharing());
    QVERIFY(!item->isChecked());
    const QStringList seen = myPeer->Drain(300);
    QVERIFY2(seen.filter(kOwnAddress + u'/').isEmpty(), qPrintable(seen.join(u"; "_s)));
}

void TestSharingBetweenHosts::withdrawThatCannotBeSentLeavesNoOwnEntry() {
    VmURLSharing* sharing = App::Instance()->GetSharingManager();
    const QString entry = kOwnAddress + u"/Attic"_s;
    ShareAs(u"Attic"_s);
    QTRY_VERIFY(sharing->GetSharingList().contains(entry));
    // The cable is pulled, and the user switches sharing off: the group cannot be told, and the user is
    // told so; the application's own list no longer shows the share all the same.
    VmScriptedDialogs dialogs;
    QVERIFY(myNet->SetLinkUp(0, false));
    MenuBar1::Instance()->Choose(u"NetworkSharemyURLs"_s);
    QVERIFY(!sharing->IsSharing());
    QVERIFY2(!sharing->GetSharingList().contains(entry), qPrintable(sharing->GetSharingList().join(u", "_s)));
    QTRY_COMPARE(dialogs.Shown().size(), 1);
    QVERIFY2(dialogs.Shown().at(0).message.contains(u"E/-1001"_s), qPrintable(dialogs.Shown().at(0).message));
    // The cable back: the peer never heard the withdraw and still lists the share, as for a host that
    // vanished; the first time it asks for the collection it is refused, and the share leaves its list.
    QVERIFY(myNet->SetLinkUp(0, true));
    myPeer->Forget();
    myPeer->Send(u"request "_s + kOwnAddress);
    QCOMPARE(WaitForList(*myPeer, {}), Listed({}));
    QVERIFY(!sharing->GetSharingList().contains(entry));
}

void TestSharingBetweenHosts::reloadedRemoteWindowShowsTheFirstGroup() {
    // The peer shares 600 links with a Smart Group of its own, of the links whose address holds "page5".
    myPeer->Send(u"group page5 Host 5xx"_s);
    QPointer<QWidget> shares;
    OpenPeersShare(shares);
    if (QTest::currentTestFailed())
        return;
    QPointer<WorkplaceWindow> first = VmSharingUserSteps::OpenShare(shares, kPeerShare);
    QVERIFY(first);
    const int links = VmShareNode::Collection(600)->GetNrOfURLs() + 1;
    QTRY_COMPARE_WITH_TIMEOUT(first->GetURLManager()->GetNrOfURLs() + 1, links, 20000);
    // The user shows the peer's group: page5, page50 to page59 and page500 to page599.
    auto* groups = first->findChild<QTreeView*>(u"CatListBox"_s);
    const QModelIndexList named = groups->model()->match(groups->model()->index(0, 0), Qt::DisplayRole,
                                                         u"Host 5xx"_s, 1, Qt::MatchExactly);
    QCOMPARE(named.size(), 1);
    QTest::mouseClick(groups->viewport(), Qt::LeftButton, {}, groups->visualRect(named.first()).center());
    QTRY_COMPARE(first->windowTitle(), u"Remote collection : 111 : URLs in Smart Group @ "_s + kPeerAddress);
    // The peer opens another collection, without that group; the user loads the share again, and every
    // remote window of the peer reads the new collection, the first one too.
    myPeer->Send(u"open 600"_s);
    QSignalSpy read(first.data(), &WorkplaceWindow::PeerTextsRead);
    QPointer<WorkplaceWindow> second = VmSharingUserSteps::OpenShare(shares, kPeerShare);
    QVERIFY(second);
    QVERIFY(read.wait(20000));
    QCOMPARE(read.first().first().toBool(), true);
    // The group it showed is gone: it shows the first group, as a window whose group was deleted does.
    QCOMPARE(first->windowTitle(), u"Remote collection : "_s + QString::number(links) +
                                       u" : URLs in Smart Group @ "_s + kPeerAddress);
    const QModelIndexList selected = groups->selectionModel()->selectedIndexes();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().data().toString(), u"All URLs"_s);
    QTRY_COMPARE_WITH_TIMEOUT(second->windowTitle(), first->windowTitle(), 20000);
    second->close();
    first->close();
    shares->close();
    QTRY_VERIFY(first.isNull() && second.isNull() && shares.isNull());
    myPeer->Forget();
    myPeer->Send(u"share off"_s);
    QCOMPARE(WaitForList(*myPeer, {}), Listed({}));
}

void TestSharingBetweenHosts::failedRequestMarksOnlyItsWindow() {
    VmScriptedDialogs dialogs;
    // The peer shares 600 links.
    StartPeer();
    QPointer<QWidget> shares;
    OpenPeersShare(shares);
    if (QTest::currentTestFailed())
        return;
    // The user double-clicks the peer's row.
    const auto statusOf = [](WorkplaceWindow* window) {
        auto* status = window->findChild<QLabel*>(u"RemoteStatusText"_s);
        return status && status->isVisible() ? status->text() : QString();
    };
    QPointer<WorkplaceWindow> first = VmSharingUserSteps::OpenShare(shares, kPeerShare);
    QVERIFY(first);
    const int links = VmShareNode::Collection(600)->GetNrOfURLs();
    QTRY_COMPARE_WITH_TIMEOUT(first->GetURLManager()->GetNrOfURLs(), links, 20000);
    QTRY_COMPARE(statusOf(first), QString());
    // The peer quits without a word; its share is still listed, and the user opens it once more.
    myPeer.reset();
    QPointer<WorkplaceWindow> second = VmSharingUserSteps::OpenShare(shares, kPeerShare);
    QVERIFY(second);
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(second),
                              u"The shared collection of "_s + kPeerAddress + u" is not available."_s, 10000);
    // The window that asked says so; the one that shows the collection goes on showing it, unmarked.
    QTest::qWait(200);
    QCOMPARE(statusOf(first), QString());
    QCOMPARE(first->GetURLManager()->GetNrOfURLs(), links);
    QVERIFY(first->findChild<QAbstractItemView*>(u"URLListBox"_s)->model()->rowCount() > 0);
    QVERIFY(dialogs.Shown().isEmpty());
    second->close();
    first->close();
    shares->close();
    QTRY_VERIFY(first.isNull() && second.isNull() && shares.isNull());
    // A peer for the cases after.
    StartPeer();
}

void TestSharingBetweenHosts::quittingWithdrawsTheShare() {
    VmTerminatorRecorder terminator;
    ShareAs(u"Attic"_s);
    // File > Quit, from the keyboard in the collection window.
    WorkplaceWindow* window = Local();
    QApplication::setActiveWindow(window);
    QTRY_COMPARE(QApplication::activeWindow(), window);
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    QTRY_COMPARE(terminator.QuitCodes(), QList<int>{0});
    QCOMPARE(WaitForList(*myPeer, {}), Listed({}));
}

VM_APP_TEST_MAIN(TestSharingBetweenHosts)
#include "TestSharingBetweenHosts.moc"
