// Sharing inside the running application, with its real group running over loopback in a network of its own:
// the application makes the sharing manager with the program's port and spans, the "Share Collection" command
// switches sharing and carries its check mark, sharing that cannot start (its ports taken) says why and stays
// off, the share name set in the preferences is the one announced, the shares and chat windows come by name,
// a remote collection window opened for a peer joins the application's list and listens for its peer's texts,
// and closing the local collection window closes the shares and chat windows.

#include "VmSharingUserSteps.h"
#include "collection_window/WorkplaceWindow.h"
#include "sharing/ChatWindow.h"
#include "sharing/SharesWindow.h"
#include "sharing/VmSharingHost.h"
#include "sharing/VmSharingManager.h"
#include "support/VmAppTestMain.h"
#include "support/VmPlatformRecorders.h"
#include "support/VmScriptedDialogs.h"
#include "widgets/MenuBar1.h"

#include <QAction>
#include <QPointer>
#include <QTcpServer>
#include <QTreeWidget>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

class TestSharingInApp : public QObject {
public:
    ~TestSharingInApp() override {
        if (myGroupPortHolder >= 0)
            ::close(myGroupPortHolder);
    }

    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void transferHasTheProgramsSpans();
    void sharingThatCannotStartIsSaid();
    void shareCommandSwitchesSharing();
    void announcedNameComesFromThePreferences();
    void remoteWindowListensForItsPeer();
    void sharingWindowsCloseWithTheLocalWindow();

private:
    int myGroupPortHolder = -1;
};

void TestSharingInApp::initTestCase() {
    // Another program holds the group's port before this one starts (no address reuse, so it cannot share).
    myGroupPortHolder = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in port{};
    port.sin_family = AF_INET;
    port.sin_port = htons(VmURLSharing::kGroupPort);
    QCOMPARE(::bind(myGroupPortHolder, reinterpret_cast<const sockaddr*>(&port), sizeof port), 0);
    QVERIFY(VmSharingUserSteps::StartTheProgram());
}

void TestSharingInApp::transferHasTheProgramsSpans() {
    // Other tests make their managers with spans of a second or so; the program's own waits half a minute for
    // a byte on a connection, and watches a peer's pace for half a minute before the floor of an answer's
    // pace holds it.
    const VmTransferSpans& spans = App::Instance()->GetSharingManager()->TransferSpans();
    QCOMPARE(spans.idleMs, 30'000);
    QCOMPARE(spans.paceWindowMs, 30'000);
}

void TestSharingInApp::sharingThatCannotStartIsSaid() {
    App* app = App::Instance();
    VmURLSharing* sharing = app->GetSharingManager();
    QAction* item = MenuBar1::Instance()->Item(u"NetworkSharemyURLs"_s);
    VmScriptedDialogs dialogs;
    VmSystemLogCapture log;
    // The group's port is taken: the user is told once, the log says it, and the item stays unchecked.
    MenuBar1::Instance()->Choose(u"NetworkSharemyURLs"_s);
    QVERIFY(!sharing->IsSharing());
    app->Event_EnableMenuItems();
    QVERIFY(!item->isChecked());
    QTRY_COMPARE(dialogs.Shown().size(), 1);
    QVERIFY2(dialogs.Shown().at(0).message.startsWith(
                 u"The collection cannot be shared: the port 7654 cannot be used"_s),
             qPrintable(dialogs.Shown().at(0).message));
    QVERIFY(!log.Texts().filter(u"7654"_s).isEmpty());
    // The group's port is free again, but the transfer port is taken.
    ::close(myGroupPortHolder);
    myGroupPortHolder = -1;
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::AnyIPv4, VmSharingManager::kTransferPort));
    MenuBar1::Instance()->Choose(u"NetworkSharemyURLs"_s);
    QVERIFY(!sharing->IsSharing());
    QTRY_COMPARE(dialogs.Shown().size(), 2);
    QVERIFY2(dialogs.Shown().at(1).message.startsWith(
                 u"The collection cannot be shared: the transfer port 8765 cannot be used"_s),
             qPrintable(dialogs.Shown().at(1).message));
    // Both free: sharing goes on, and off again.
    holder.close();
    MenuBar1::Instance()->Choose(u"NetworkSharemyURLs"_s);
    QVERIFY(sharing->IsSharing());
    app->Event_EnableMenuItems();
    QVERIFY(item->isChecked());
    MenuBar1::Instance()->Choose(u"NetworkSharemyURLs"_s);
    QVERIFY(!sharing->IsSharing());
    QCOMPARE(dialogs.Shown().size(), 2);
}

void TestSharingInApp::shareCommandSwitchesSharing() {
    App* app = App::Instance();
    VmURLSharing* sharing = app->GetSharingManager();
    QAction* item = MenuBar1::Instance()->Item(u"NetworkSharemyURLs"_s);
    MenuBar1::Instance()->Choose(u"NetworkSharemyURLs"_s);
    QVERIFY(sharing->IsSharing());
    // It listens on the transfer port every copy of the program asks at.
    QCOMPARE(sharing->ListeningPort(), quint16(8765));
    app->Event_EnableMenuItems();
    QVERIFY(item->isChecked());
    MenuBar1::Instance()->Choose(u"NetworkSharemyURLs"_s);
    QVERIFY(!sharing->IsSharing());
    app->Event_EnableMenuItems();
    QVERIFY(!item->isChecked());
}

void TestSharingInApp::announcedNameComesFromThePreferences() {
    App* app = App::Instance();
    VmURLSharing* sharing = app->GetSharingManager();
    // The user names the share in the preferences and switches sharing on: the group hears that name.
    VmSharingUserSteps::NameTheShare(u"Kitchen Mac"_s);
    MenuBar1::Instance()->Choose(u"NetworkSharemyURLs"_s);
    QVERIFY(sharing->IsSharing());
    QTRY_COMPARE(sharing->GetSharingList(), QStringList{u"127.0.0.1/Kitchen Mac"_s});
    // A name changed while sharing is the one listed from then on, and the one withdrawn.
    VmSharingUserSteps::NameTheShare(u"Elsewhere"_s);
    QTRY_COMPARE(sharing->GetSharingList(), QStringList{u"127.0.0.1/Elsewhere"_s});
    MenuBar1::Instance()->Choose(u"NetworkSharemyURLs"_s);
    QVERIFY(sharing->GetSharingList().isEmpty());
}

void TestSharingInApp::remoteWindowListensForItsPeer() {
    App* app = App::Instance();
    const qsizetype before = app->RemoteWorkplaces().size();
    VmSharingHost::Current().OpenRemoteCollection(u"10.0.0.7"_s);
    QCOMPARE(app->RemoteWorkplaces().size(), before + 1);
    auto* remote = qobject_cast<WorkplaceWindow*>(app->RemoteWorkplaces().last()->Window());
    QVERIFY(remote && !remote->IsLocalWorkplace());
    QCOMPARE(remote->RemoteSiteName(), u"10.0.0.7"_s);
    QCOMPARE(app->GetSharingManager()->CountForwarders(u"kAction_URLDataAvailable"_s), 1);
    remote->close();
    QTRY_COMPARE(app->GetSharingManager()->CountForwarders(u"kAction_URLDataAvailable"_s), 0);
    QTRY_COMPARE(app->RemoteWorkplaces().size(), before);
}

void TestSharingInApp::sharingWindowsCloseWithTheLocalWindow() {
    App* app = App::Instance();
    QPointer<QWidget> shares = app->ShowWindow(u"SharesWindow"_s);
    QPointer<QWidget> chat = app->ShowWindow(u"ChatWindow"_s);
    QVERIFY(qobject_cast<SharesWindow*>(shares.data()));
    QVERIFY(qobject_cast<ChatWindow*>(chat.data()));
    QVERIFY(app->IsWindowVisible(5));
    QVERIFY(app->IsWindowVisible(6));
    QCOMPARE(app->GetSharingManager()->CountForwarders(u"5"_s), 1);
    app->GetLocalWorkplace()->Window()->close();
    QTRY_VERIFY(shares.isNull() && chat.isNull());
    QCOMPARE(app->GetSharingManager()->CountForwarders(u"1"_s), 0);
    QCOMPARE(app->GetSharingManager()->CountForwarders(u"5"_s), 0);
}

VM_APP_TEST_MAIN(TestSharingInApp)
#include "TestSharingInApp.moc"
