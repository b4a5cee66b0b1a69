// The shares window and the chat window under the offscreen platform, driven through their controls, with
// the sharing manager on a scripted datagram port that loops group messages back as the real group does.

#include "VmTestSharingHost.h"
#include "collection_window/WorkplaceWindow.h"
#include "sharing/ChatWindow.h"
#include "sharing/EasyUDPSocket.h"
#include "sharing/SharesWindow.h"
#include "sharing/VmFrameReader.h"
#include "support/VmFakeDatagramPort.h"
#include "support/VmScriptedDialogs.h"
#include "support/VmTestPrograms.h"
#include "support/VmTestSupport.h"
#include "support/VmTestWorkplaceHost.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

QStringList Rows(QTreeWidget* list) {
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows.append(list->topLevelItem(i)->text(0) + u'|' + list->topLevelItem(i)->text(1));
    return rows;
}

QStringList Headers(QTreeWidget* list) {
    return {list->headerItem()->text(0), list->headerItem()->text(1)};
}

// Whether a cell shows all of its text: the width its delegate asks for is the width it has.
bool Fits(QTreeWidget* list, int row, int column) {
    const QModelIndex index = list->model()->index(row, column);
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.rect = list->visualRect(index);
    option.widget = list;
    return list->itemDelegateForIndex(index)->sizeHint(option, index).width() <= option.rect.width();
}

// The tool tip the pointer resting on a cell brings up (empty for none), and where it shows.
VmTestSupport::ShownTip TipOf(QTreeWidget* list, int row, int column) {
    return VmTestSupport::TipAt(list->viewport(),
                                list->visualRect(list->model()->index(row, column)).center());
}

} // namespace

class TestSharingWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void sharesWindowLayout();
    void sharesListFollowsTheManager();
    void sharesReopenRegistersOnce();
    void doubleClickOpensTheShare();
    void chatWindowLayout();
    void chatSendsThroughTheGroup_data();
    void chatSendsThroughTheGroup();
    void chatRows_data();
    void chatRows();
    void chatReopenStartsAfresh();
    void chatLineLimitedByItsSize_data();
    void chatLineLimitedByItsSize();
    void unsentChatLineStays();
    void unavailablePeerIsSaid_data();
    void unavailablePeerIsSaid();
    void cutCellsShowTheirWholeText_data();
    void cutCellsShowTheirWholeText();

private:
    // The manager in the group, asking its peers at the transfer port given.
    void MakeManager(quint16 transferPort);
    void Receive(const QString& sender, qint32 command, const QString& text) {
        myPort->Inject(sender, EasyUDPSocket::CreatePacket(command, VmSharingManager::PackData(text)));
    }

    VmFakeDatagramPort* myPort = nullptr;
    std::unique_ptr<VmURLSharing> myManager;
    std::unique_ptr<VmTestSharingHost> myHost;
    std::unique_ptr<VmScriptedDialogs> myDialogs;
};

void TestSharingWindows::init() {
    myDialogs = std::make_unique<VmScriptedDialogs>();
    MakeManager(VmSharingManager::kTransferPort);
}

void TestSharingWindows::MakeManager(quint16 transferPort) {
    myHost.reset();
    myManager.reset();
    myPort = new VmFakeDatagramPort(u"10.0.0.1"_s);
    // Its requests give up on a peer that says nothing for half a second.
    myManager =
        std::make_unique<VmURLSharing>(std::unique_ptr<VmDatagramPort>(myPort), nullptr,
                                       VmTransferSettings{.port = transferPort, .spans = {.idleMs = 500}});
    myHost = std::make_unique<VmTestSharingHost>(myManager.get());
    myManager->JoinGroup();
    myPort->DeliverLoopBack();
    myPort->writes.clear();
}

void TestSharingWindows::cleanup() {
    VmCloseSharingWindows();
    myDialogs.reset();
    myHost.reset();
    myManager.reset();
}

void TestSharingWindows::sharesWindowLayout() {
    SharesWindow* window = SharesWindow::Instance();
    QCOMPARE(window->objectName(), u"SharesWindow"_s);
    QCOMPARE(window->windowTitle(), u"Available Shares"_s);
    QCOMPARE(window->size(), QSize(300, 300));
    auto* label = window->findChild<QLabel*>(u"StaticText1"_s);
    QVERIFY(label);
    QCOMPARE(label->text(), u"Double-click to load shared URLs"_s);
    QCOMPARE(label->geometry().topLeft(), QPoint(15, 14));
    auto* list = window->findChild<QTreeWidget*>(u"MembersListBox"_s);
    QVERIFY(list);
    QCOMPARE(list->geometry(), QRect(0, 46, 300, 254));
    QCOMPARE(Headers(list), (QStringList{u"IP-Address"_s, u"Name"_s}));
    QVERIFY(Rows(list).isEmpty());
    auto* timer = window->findChild<QTimer*>(u"Timer1"_s);
    QVERIFY(timer && timer->isActive());
    QCOMPARE(timer->interval(), 1000);
    // Opening asks the group who shares; the timer asks who is there.
    QCOMPARE(myPort->WrittenCommands(), QList<qint32>{2});
    QTRY_VERIFY_WITH_TIMEOUT(myPort->WrittenCommands().contains(-100), 3000);
}

void TestSharingWindows::sharesListFollowsTheManager() {
    Receive(u"10.0.0.7"_s, 1, u"Me"_s);
    SharesWindow* window = SharesWindow::Instance();
    auto* list = window->findChild<QTreeWidget*>(u"MembersListBox"_s);
    QCOMPARE(Rows(list), QStringList{u"10.0.0.7/Me|"_s});
    // Changes that follow each other closely show together, a moment later.
    Receive(u"10.0.0.8"_s, 10, u"<b>Bob</b>"_s);
    QTRY_COMPARE(Rows(list), (QStringList{u"10.0.0.7/Me|"_s, u"10.0.0.8/<b>Bob</b>|"_s}));
    Receive(u"10.0.0.7"_s, 6, u"Me"_s);
    QTRY_COMPARE(Rows(list), QStringList{u"10.0.0.8/<b>Bob</b>|"_s});
    // "3" (the group was joined) leaves the list alone.
    list->clear();
    myManager->JoinGroup();
    QVERIFY(Rows(list).isEmpty());
}

void TestSharingWindows::sharesReopenRegistersOnce() {
    SharesWindow::Instance()->close();
    QTRY_VERIFY(!SharesWindow::Existing());
    for (const char* name : {"1", "2", "3"})
        QCOMPARE(myManager->CountForwarders(QString::fromLatin1(name)), 0);
    SharesWindow::Instance();
    for (const char* name : {"1", "2", "3"})
        QCOMPARE(myManager->CountForwarders(QString::fromLatin1(name)), 1);
}

void TestSharingWindows::doubleClickOpensTheShare() {
    // The peer is a listener of the test's own on a loop-back address, so the request it gets can be read.
    QTcpServer peer;
    QVERIFY(peer.listen(QHostAddress(u"127.0.0.7"_s), 0));
    MakeManager(peer.serverPort());
    Receive(u"127.0.0.7"_s, 1, u"Me/and/more"_s);
    SharesWindow* window = SharesWindow::Instance();
    auto* list = window->findChild<QTreeWidget*>(u"MembersListBox"_s);
    // Nothing selected: nothing happens.
    Q_EMIT list->itemDoubleClicked(list->topLevelItem(0), 0);
    QVERIFY(myHost->remoteOpened.isEmpty());
    const QRect row = list->visualItemRect(list->topLevelItem(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QCOMPARE(myHost->remoteOpened, QStringList{u"127.0.0.7"_s});
    QVERIFY(peer.waitForNewConnection(5000));
    QTcpSocket* request = peer.nextPendingConnection();
    QByteArray received;
    QTRY_VERIFY_WITH_TIMEOUT((received += request->readAll()).size() >= 6, 5000);
    QCOMPARE(received, QByteArray("100@0="));
}

void TestSharingWindows::chatWindowLayout() {
    ChatWindow* window = ChatWindow::Instance();
    QCOMPARE(window->objectName(), u"ChatWindow"_s);
    QCOMPARE(window->windowTitle(), u"Vorl Chat"_s);
    QCOMPARE(window->size(), QSize(423, 325));
    QCOMPARE(window->findChild<QLineEdit*>(u"MessageField"_s)->geometry(), QRect(11, 11, 331, 21));
    auto* button = window->findChild<QPushButton*>(u"SendButton"_s);
    QCOMPARE(button->text(), u"Send"_s);
    QCOMPARE(button->geometry(), QRect(354, 10, 60, 22));
    auto* list = window->findChild<QTreeWidget*>(u"MessagesListBox"_s);
    QCOMPARE(list->geometry(), QRect(0, 39, 423, 286));
    QCOMPARE(Headers(list), (QStringList{u"From"_s, u"Message"_s}));
    QCOMPARE(list->columnWidth(0), 130);
    QCOMPARE(Rows(list), QStringList{u"System|Welcome to Vorl chat!"_s});
    // Opening is announced; the controls keep their edges when the window grows.
    QCOMPARE(myPort->WrittenCommands(), QList<qint32>{8});
    window->resize(523, 425);
    QCOMPARE(button->geometry(), QRect(454, 10, 60, 22));
    QCOMPARE(list->geometry(), QRect(0, 39, 523, 386));
    window->close();
    QCOMPARE(myPort->WrittenCommands(), (QList<qint32>{8, 9}));
}

void TestSharingWindows::chatSendsThroughTheGroup_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("row");
    QTest::newRow("Return sends") << u"Hello"_s << int(Qt::Key_Return) << u"10.0.0.1|Hello"_s;
    QTest::newRow("empty line shows '-'") << QString() << int(Qt::Key_Return) << u"10.0.0.1|-"_s;
    QTest::newRow("slashes stay in the text") << u"a/b/c"_s << int(Qt::Key_Return) << u"10.0.0.1|a/b/c"_s;
    QTest::newRow("keypad Enter does not send") << u"kept"_s << int(Qt::Key_Enter) << QString();
    QTest::newRow("the Send button sends") << u"by button"_s << -1 << u"10.0.0.1|by button"_s;
}

void TestSharingWindows::chatSendsThroughTheGroup() {
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(QString, row);
    ChatWindow* window = ChatWindow::Instance();
    window->activateWindow();
    auto* field = window->findChild<QLineEdit*>(u"MessageField"_s);
    auto* list = window->findChild<QTreeWidget*>(u"MessagesListBox"_s);
    field->setFocus();
    QTest::keyClicks(field, typed);
    if (key < 0)
        QTest::mouseClick(window->findChild<QPushButton*>(u"SendButton"_s), Qt::LeftButton);
    else
        QTest::keyClick(field, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    // The own line shows only when the group delivers it back; the field is empty by then.
    QCOMPARE(Rows(list).size(), 1);
    QCOMPARE(field->text(), row.isEmpty() ? typed : QString());
    myPort->DeliverLoopBack();
    if (row.isEmpty()) {
        QTest::qWait(150);
        QCOMPARE(Rows(list).size(), 1);
    } else {
        QTRY_COMPARE(Rows(list).size(), 2);
        QCOMPARE(Rows(list).last(), row);
    }
}

void TestSharingWindows::chatRows_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("row");
    QTest::newRow("no slash") << u"lonely"_s << u"lonely|-"_s;
    QTest::newRow("leading slash") << u"/text"_s << u"|text"_s;
    QTest::newRow("rich text stays text") << u"10.0.0.2/<i>hi</i>"_s << u"10.0.0.2|<i>hi</i>"_s;
}

void TestSharingWindows::chatRows() {
    QFETCH(QString, entry);
    QFETCH(QString, row);
    ChatWindow* window = ChatWindow::Instance();
    window->AddNewMessage(entry);
    QTRY_COMPARE(Rows(window->findChild<QTreeWidget*>(u"MessagesListBox"_s)).last(), row);
}

void TestSharingWindows::chatReopenStartsAfresh() {
    ChatWindow* window = ChatWindow::Instance();
    // The history is bounded: the oldest lines go.
    for (int i = 0; i < ChatWindow::kMaxMessages + 5; ++i)
        window->AddNewMessage(u"10.0.0.2/line "_s + QString::number(i));
    auto* list = window->findChild<QTreeWidget*>(u"MessagesListBox"_s);
    QTRY_COMPARE(Rows(list).last(), u"10.0.0.2|line 1004"_s);
    QCOMPARE(list->topLevelItemCount(), ChatWindow::kMaxMessages);
    QCOMPARE(Rows(list).first(), u"10.0.0.2|line 5"_s);
    window->close();
    QTRY_VERIFY(!ChatWindow::Existing());
    QCOMPARE(myManager->CountForwarders(u"5"_s), 0);
    // A line while no chat window is open is dropped.
    Receive(u"10.0.0.2"_s, 5, u"missed"_s);
    window = ChatWindow::Instance();
    QCOMPARE(Rows(window->findChild<QTreeWidget*>(u"MessagesListBox"_s)),
             QStringList{u"System|Welcome to Vorl chat!"_s});
    QCOMPARE(myManager->CountForwarders(u"5"_s), 1);
    QCOMPARE(myManager->CountForwarders(u"7"_s), 1);
}

// Rows: a line pasted into the field, how many of its characters the field keeps, and whether the user is
// told that it was cut.
void TestSharingWindows::chatLineLimitedByItsSize_data() {
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<int>("kept");
    QTest::addColumn<bool>("told");
    const int most = int(VmSharingManager::MaxChatBytes());
    QTest::newRow("a line that fits") << QString(2000, u'a') << 2000 << false;
    // Three bytes of UTF-8 each: 16,000 of them would make a packet above the largest datagram.
    QTest::newRow("16,000 CJK characters") << QString(16'000, u'東') << most / 3 << true;
    QTest::newRow("a paste of 70,000 characters") << QString(70'000, u'a') << most << true;
}

void TestSharingWindows::chatLineLimitedByItsSize() {
    QFETCH(QString, pasted);
    QFETCH(int, kept);
    QFETCH(bool, told);
    ChatWindow* window = ChatWindow::Instance();
    window->activateWindow();
    auto* field = window->findChild<QLineEdit*>(u"MessageField"_s);
    field->setFocus();
    QApplication::clipboard()->setText(pasted);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    // The field keeps what one chat line can carry, and says so before anything is sent.
    QCOMPARE(field->text(), pasted.left(kept));
    QTRY_COMPARE(myDialogs->Shown().size(), told ? 1 : 0);
    if (told)
        QVERIFY2(myDialogs->Shown().at(0).message.contains(QString::number(kept)),
                 qPrintable(myDialogs->Shown().at(0).message));
    myPort->writes.clear();
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(myPort->writes.size(), 1);
    const QByteArray packet = myPort->writes.at(0).data;
    QVERIFY2(packet.size() <= VmSharingManager::kMaxDatagram, qPrintable(QString::number(packet.size())));
    QCOMPARE(VmSharingManager::UnpackData(packet.mid(8)), pasted.left(kept));
    QVERIFY(field->text().isEmpty());
}

void TestSharingWindows::unsentChatLineStays() {
    ChatWindow* window = ChatWindow::Instance();
    window->activateWindow();
    auto* field = window->findChild<QLineEdit*>(u"MessageField"_s);
    field->setFocus();
    myPort->failWrites = true;
    QTest::keyClicks(field, u"not lost"_s);
    // Each failed send is told, and the line waits in the field to be sent again.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(field->text(), u"not lost"_s);
        QTRY_COMPARE(myDialogs->Shown().size(), attempt);
        QCOMPARE(myDialogs->Shown().last().message,
                 u"Sorry, Vorl discovered a severe network problem (E/-1001)"_s);
    }
    myPort->failWrites = false;
    QTest::mouseClick(window->findChild<QPushButton*>(u"SendButton"_s), Qt::LeftButton);
    QVERIFY(field->text().isEmpty());
}

// Rows: how the peer of a listed share fails the request that a double-click on its row makes.
void TestSharingWindows::unavailablePeerIsSaid_data() {
    QTest::addColumn<QString>("peer");
    QTest::newRow("refused") << u"refuses"_s;
    QTest::newRow("closed before both texts came") << u"closes"_s;
    QTest::newRow("no answer") << u"says nothing"_s;
}

void TestSharingWindows::unavailablePeerIsSaid() {
    QFETCH(QString, peer);
    VmTestWorkplaceHost workplaceHost;
    VmLinkedServices services;
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress(u"127.0.0.7"_s), 0));
    MakeManager(listener.serverPort());
    myHost->openWindows = true;
    if (peer == u"refuses"_s)
        listener.close();
    connect(&listener, &QTcpServer::newConnection, this, [&] {
        QTcpSocket* accepted = listener.nextPendingConnection();
        if (peer != u"closes"_s)
            return;
        connect(accepted, &QTcpSocket::readyRead, accepted, [accepted] {
            accepted->readAll();
            accepted->write(VmFrameReader::Make(102, VmSharingManager::PackData(u"<plist/>"_s)));
            accepted->disconnectFromHost();
        });
    });
    Receive(u"127.0.0.7"_s, 1, u"Me"_s);
    SharesWindow* shares = SharesWindow::Instance();
    auto* list = shares->findChild<QTreeWidget*>(u"MembersListBox"_s);
    const QRect row = list->visualItemRect(list->topLevelItem(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
    WorkplaceWindow* remote = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* opened = qobject_cast<WorkplaceWindow*>(window); opened && !opened->IsLocalWorkplace())
            remote = opened;
    }
    QVERIFY(remote);
    auto* status = remote->findChild<QLabel*>(u"RemoteStatusText"_s);
    QVERIFY(status && status->isVisible());
    // While the request runs the window says it is loading; when it fails, that the collection did not
    // come, and the share leaves the list.
    if (peer != u"refuses"_s)
        QCOMPARE(status->text(), u"Loading the shared collection of 127.0.0.7..."_s);
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), u"The shared collection of 127.0.0.7 is not available."_s,
                              10000);
    QVERIFY(status->isVisible());
    QVERIFY(myManager->GetSharingList().isEmpty());
    QTRY_COMPARE(list->topLevelItemCount(), 0);
    QVERIFY(myDialogs->Shown().isEmpty());
}

// Rows: which window, the share name or chat line a peer sends, whether its cell shows it whole at the
// window's size, and whether its tool tip does (a tip never grows taller than the screen).
void TestSharingWindows::cutCellsShowTheirWholeText_data() {
    QTest::addColumn<bool>("chat");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<bool>("tipWhole");
    QTest::newRow("a share's name") << false << u"Alice's MacBook Pro"_s << true << true;
    QTest::newRow("a share name of 255 characters") << false << QString(255, u'n') << false << true;
    QTest::newRow("a short chat line") << true << u"hello"_s << true << true;
    QTest::newRow("a chat line of 400 characters")
        << true << u"lorem ipsum "_s.repeated(34).left(400) << false << true;
    QTest::newRow("a chat line of 16,000 characters")
        << true << u"lorem ipsum "_s.repeated(1334).left(16'000) << false << false;
    QTest::newRow("a chat line of 16,000 characters in one word")
        << true << QString(16'000, u'w') << false << false;
}

void TestSharingWindows::cutCellsShowTheirWholeText() {
    QFETCH(bool, chat);
    QFETCH(QString, text);
    QFETCH(bool, fits);
    QFETCH(bool, tipWhole);
    QWidget* window = chat ? static_cast<QWidget*>(ChatWindow::Instance()) : SharesWindow::Instance();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto* list = window->findChild<QTreeWidget*>(chat ? u"MessagesListBox"_s : u"MembersListBox"_s);
    Receive(u"10.77.0.1"_s,
            chat ? VmSharingManager::kControl_ChatText : VmSharingManager::kControl_ShareAnnounce, text);
    // The chat's own first row is its welcome line.
    const int row = chat ? 1 : 0;
    const int column = chat ? 1 : 0;
    QTRY_COMPARE(list->topLevelItemCount(), row + 1);
    const QString whole = chat ? text : u"10.77.0.1/"_s + text;
    QCOMPARE(Fits(list, row, column), fits);
    // Copy takes the line whole, however much of it the row shows.
    if (chat) {
        list->setFocus();
        list->setCurrentItem(list->topLevelItem(row), column);
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), whole);
    }
    // A cell that is cut shows its whole text when the pointer rests on it, or as much of it from its
    // beginning as the screen holds, on lines as wide as the screen allows; one that fits shows no tip.
    const VmTestSupport::ShownTip shown = TipOf(list, row, column);
    const QString tip = QString(shown.text).remove(u'\n');
    if (fits || tipWhole) {
        QCOMPARE(tip, fits ? QString() : whole);
    } else {
        QVERIFY2(tip.size() > 500 && tip.size() < whole.size() && tip.endsWith(QChar(0x2026)) &&
                     whole.startsWith(tip.chopped(1)),
                 qPrintable(QString::number(tip.size())));
    }
    if (!fits) {
        QVERIFY(shown.frame.isValid());
        QVERIFY2(list->screen()->availableGeometry().contains(shown.frame),
                 qPrintable(QString::number(shown.frame.height())));
    }
}

VORL_TEST_MAIN(TestSharingWindows)
#include "TestSharingWindows.moc"
