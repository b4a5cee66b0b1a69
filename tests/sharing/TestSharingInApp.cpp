// Sharing inside the running application: the application makes the sharing manager, the "Share Collection"
// command switches sharing and carries its check mark, the shares and chat windows come by name, a remote
// collection window opened for a peer joins the application's list and listens for its peer's texts, and
// closing the local collection window closes the shares and chat windows.

#include "app/VmAppSharing.h"
#include "collection_window/WorkplaceWindow.h"
#include "sharing/ChatWindow.h"
#include "sharing/SharesWindow.h"
#include "sharing/VmSharingHost.h"
#include "sharing/VmSharingManager.h"
#include "support/VmAppTestMain.h"
#include "widgets/MenuBar1.h"

#include <QAction>
#include <QPointer>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

class TestSharingInApp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void shareCommandSwitchesSharing();
    void remoteWindowListensForItsPeer();
    void sharingWindowsCloseWithTheLocalWindow();
};

void TestSharingInApp::initTestCase() {
    App* app = App::Instance();
    app->SetWorkplaceFactory([] { return new WorkplaceWindow; });
    VmAppSharing::Install(*app);
    app->MakeDefaultView();
    QSignalSpy opened(app, &App::Opened);
    app->Start();
    QVERIFY(opened.wait(5000));
    QVERIFY(app->GetSharingManager());
}

void TestSharingInApp::shareCommandSwitchesSharing() {
    App* app = App::Instance();
    VmURLSharing* sharing = app->GetSharingManager();
    sharing->SetTransferPort(0);
    QAction* item = MenuBar1::Instance()->Item(u"NetworkSharemyURLs"_s);
    MenuBar1::Instance()->Choose(u"NetworkSharemyURLs"_s);
    QVERIFY(sharing->IsSharing());
    QVERIFY(sharing->ListeningPort() != 0);
    app->Event_EnableMenuItems();
    QVERIFY(item->isChecked());
    MenuBar1::Instance()->Choose(u"NetworkSharemyURLs"_s);
    QVERIFY(!sharing->IsSharing());
    app->Event_EnableMenuItems();
    QVERIFY(!item->isChecked());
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
