// The collection transfer over real TCP connections on 127.0.0.1: the frame reader, requests and answers,
// the texts stored per peer and the remote collection window they fill, and what closes a connection.

#include "VmTestSharingHost.h"
#include "collection_window/VmWorkplaceServices.h"
#include "collection_window/WorkplaceWindow.h"
#include "platform/VmSystemLog.h"
#include "sharing/ActionDelegate.h"
#include "sharing/VmFrameReader.h"
#include "sharing/VmSharingLinks.h"
#include "support/VmFakeDatagramPort.h"
#include "support/VmScriptedDialogs.h"
#include "support/VmTestPrograms.h"
#include "support/VmTestWorkplaceHost.h"

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Writes bytes one at a time, one per turn of the event loop.
void Trickle(QTcpSocket* socket, const QByteArray& bytes) {
    // The timer is a child of the socket, so it goes when the socket does. The lambda captures by
    // value and is not mutable, so the position lives in a shared counter that each timeout can
    // advance.
    auto* timer = new QTimer(socket);
    auto at = std::make_shared<qsizetype>(0);
    // Turns off the coalescing of small writes (TCP_NODELAY), so each single byte leaves as its
    // own segment and the reader really sees the answer piece by piece.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, bytes, at] {
        if (*at >= bytes.size()) {
            timer->stop();
            return;
        }
        socket->write(bytes.mid((*at)++, 1));
        socket->flush();
    });
    // An interval of 0 fires on each pass of the event loop, so one byte goes out per turn until
    // all are written.
    timer->start(0);
}

// Builds a wire frame of the form command@length=payload around the text as PackData encodes it,
// as the tests below write and read it.
QByteArray Frame(qint32 command, const QString& text) {
    return VmFrameReader::Make(command, VmSharingManager::PackData(text));
}

} // namespace

// Each test starts with a server sharing a two-link collection on a port the system picks, and a
// client aimed at it. A replaced log sink collects the program's log lines in myLog, so tests can
// count them.
class TestCollectionTransfer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void frameReader_data();
    void frameReader();
    void framesArrivingByteByByte();
    void requestFillsTheRemoteWindow();
    void answerArrivingByteByByte();
    void brokenTextLeavesTheWindowAsItWas();
    void notSharingAnswersNothing();
    void repeatedRequestsAnsweredOnce();
    void malformedFramesCloseTheConnection_data();
    void malformedFramesCloseTheConnection();
    void unknownCommandIsNoticed();
    void secondRequestReplacesTheFirst();

private:
    QTcpSocket* ConnectToServer();
    // The client is made anew to ask its peers at the port given.
    void AskAt(quint16 port);

    std::unique_ptr<VmURLSharing> myServer;
    std::unique_ptr<VmURLSharing> myClient;
    std::unique_ptr<VmTestSharingHost> myHost;
    std::unique_ptr<VmTestWorkplaceHost> myWorkplaceHost;
    std::unique_ptr<VmLinkedServices> myServices;
    std::unique_ptr<VmScriptedDialogs> myDialogs;
    std::unique_ptr<VmUrlManager> myCollection;
    QStringList myLog;
    VmSystemLog::Sink myPreviousSink;
};

// The log sink is swapped first so that anything logged while the sharing objects are built is
// already collected; cleanup puts the previous sink back.
void TestCollectionTransfer::init() {
    myLog.clear();
    myPreviousSink = VmSystemLog::ReplaceSink([this](int, const QString& line) { myLog.append(line); });
    myDialogs = std::make_unique<VmScriptedDialogs>();
    // Port 0 lets the system choose a free port; the port is read back once sharing is on.
    myServer = std::make_unique<VmURLSharing>(std::make_unique<VmFakeDatagramPort>(), nullptr,
                                              VmTransferSettings{.port = 0});
    myCollection = std::make_unique<VmUrlManager>(true);
    myCollection->AppendUrl(u"http://www.example.org/a.html"_s);
    myCollection->AppendUrl(u"ftp://ftp.example.org/b.zip"_s);
    myHost = std::make_unique<VmTestSharingHost>();
    myHost->local = myCollection.get();
    myWorkplaceHost = std::make_unique<VmTestWorkplaceHost>();
    myServices = std::make_unique<VmLinkedServices>();
    myServer->SetNewSharingState(true);
    QVERIFY(myServer->ListeningPort() != 0);
    AskAt(myServer->ListeningPort());
}

// Replacing myClient destroys the previous client. The host's manager is repointed at once, so it
// never refers to the destroyed one.
void TestCollectionTransfer::AskAt(quint16 port) {
    myClient = std::make_unique<VmURLSharing>(std::make_unique<VmFakeDatagramPort>(), nullptr,
                                              VmTransferSettings{.port = port});
    myHost->manager = myClient.get();
}

// Windows close first, while the services and hosts they use still exist. The client goes before
// the server it may be connected to. The log sink is restored last, so lines written during
// teardown still land in myLog.
void TestCollectionTransfer::cleanup() {
    VmCloseSharingWindows();
    myServices.reset();
    myWorkplaceHost.reset();
    myHost.reset();
    myClient.reset();
    myServer.reset();
    myDialogs.reset();
    VmSystemLog::ReplaceSink(myPreviousSink);
}

// The socket is a child of the test object and outlives the test; nullptr when no connection is
// made within 5 seconds.
QTcpSocket* TestCollectionTransfer::ConnectToServer() {
    auto* socket = new QTcpSocket(this);
    socket->connectToHost(QHostAddress::LocalHost, myServer->ListeningPort());
    if (!socket->waitForConnected(5000))
        return nullptr;
    return socket;
}

// Each row: the buffer, then what the reader sees at its front.
void TestCollectionTransfer::frameReader_data() {
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("payload");
    const int incomplete = int(VmFrameReader::Status::Incomplete);
    const int complete = int(VmFrameReader::Status::Complete);
    const int malformed = int(VmFrameReader::Status::Malformed);
    QTest::newRow("request") << "100@0="_ba << complete << 100 << QByteArray();
    // The length, not the next '=', ends the payload: 102@8= takes the eight bytes TWU=TWU= and
    // leaves 101 for the next frame.
    QTest::newRow("payload cut by its length, not at '='")
        << "102@8=TWU=TWU=101"_ba << complete << 102 << "TWU=TWU="_ba;
    QTest::newRow("short frame before a longer one")
        << "101@2=ab102@8=TWU=TWU="_ba << complete << 101 << "ab"_ba;
    QTest::newRow("empty") << QByteArray() << incomplete << 0 << QByteArray();
    QTest::newRow("head without '@'") << "100"_ba << incomplete << 0 << QByteArray();
    QTest::newRow("head without '='") << "100@12"_ba << incomplete << 0 << QByteArray();
    QTest::newRow("payload short") << "102@4=TW"_ba << incomplete << 0 << QByteArray();
    // 2147483647 is the largest qint32, so it is accepted; one more, on the next row, is
    // malformed.
    QTest::newRow("ten digits of command") << "2147483647@0="_ba << complete << 2147483647 << QByteArray();
    QTest::newRow("command beyond 32 bits") << "2147483648@0="_ba << malformed << 0 << QByteArray();
    // Eleven digits are malformed even before any '@' arrives, so an endless head is not waited
    // on.
    QTest::newRow("eleven digits of command") << "10000000000"_ba << malformed << 0 << QByteArray();
    QTest::newRow("letter in command") << "1x0@0="_ba << malformed << 0 << QByteArray();
    QTest::newRow("empty command") << "@0="_ba << malformed << 0 << QByteArray();
    QTest::newRow("sign in length") << "100@-1="_ba << malformed << 0 << QByteArray();
    QTest::newRow("empty length") << "100@="_ba << malformed << 0 << QByteArray();
    // 64 MiB is 67108864 bytes: one byte above that is refused at once, while exactly that length
    // is accepted and waits for its payload.
    QTest::newRow("length above 64 MiB") << "102@67108865="_ba << malformed << 0 << QByteArray();
    QTest::newRow("length of 64 MiB waits") << "102@67108864="_ba << incomplete << 0 << QByteArray();
}

void TestCollectionTransfer::frameReader() {
    QFETCH(QByteArray, buffer);
    QFETCH(int, status);
    QFETCH(int, command);
    QFETCH(QByteArray, payload);
    VmFrameReader::Frame frame;
    // Peek only looks: the buffer is used again unchanged by Take below.
    QCOMPARE(int(VmFrameReader::Peek(buffer, frame)), status);
    if (status == int(VmFrameReader::Status::Complete)) {
        QCOMPARE(frame.command, command);
        QCOMPARE(frame.payload, payload);
    }
    // Taking the frame sees the same, and leaves what follows it; anything else leaves the buffer alone.
    QByteArray taken = buffer;
    VmFrameReader::Frame cut;
    QCOMPARE(int(VmFrameReader::Take(taken, cut)), status);
    if (status == int(VmFrameReader::Status::Complete)) {
        QCOMPARE(cut.command, command);
        QCOMPARE(cut.payload, payload);
        // frameSize covers head and payload. For 101@2=ab102@8=TWU=TWU= it is 6, so 102@8=TWU=TWU=
        // remains.
        QCOMPARE(taken, buffer.mid(frame.frameSize));
    } else {
        QCOMPARE(taken, buffer);
    }
}

void TestCollectionTransfer::framesArrivingByteByByte() {
    // Every proper prefix of a frame waits; the whole frame is complete, and so is every valid prefix of a
    // following one.
    const QByteArray first = Frame(102, u"ÜRLs with = signs"_s);
    const QByteArray stream = first + Frame(101, u"groups"_s);
    // Lengths run from 0 up to one short of the first frame, so the head and payload are both cut
    // at every point.
    for (qsizetype length = 0; length < first.size(); ++length) {
        VmFrameReader::Frame frame;
        QCOMPARE(VmFrameReader::Peek(stream.left(length), frame), VmFrameReader::Status::Incomplete);
    }
    VmFrameReader::Frame frame;
    QCOMPARE(VmFrameReader::Peek(stream, frame), VmFrameReader::Status::Complete);
    QCOMPARE(frame.frameSize, first.size());
    // The non-ASCII letter and the '=' signs check that the text survives PackData and UnpackData
    // unchanged.
    QCOMPARE(VmSharingManager::UnpackData(frame.payload), u"ÜRLs with = signs"_s);
}

void TestCollectionTransfer::requestFillsTheRemoteWindow() {
    auto* window = new WorkplaceWindow(nullptr, u"127.0.0.1"_s);
    window->show();
    window->Event_Open();
    VmSharingLinks::AddForwarder(window);
    VmTextsHeard counter(myClient.get(), u"127.0.0.1"_s);
    myClient->AddForwarder(u"kAction_URLDataAvailable"_s, &counter);

    myClient->ClientConnectTo(u"127.0.0.1"_s);
    QTRY_COMPARE(counter.count, 1);
    QByteArray urls;
    QByteArray categories;
    // The texts that arrive are the served collection as SaveToData writes it.
    QVERIFY(myCollection->SaveToData(urls, categories));
    QCOMPARE(counter.urls, urls);
    QCOMPARE(counter.categories, categories);
    // The window reads the texts off its own thread and shows them when the reading is done.
    QTRY_COMPARE(window->GetURLManager()->GetNrOfURLs(), myCollection->GetNrOfURLs());
    QCOMPARE(window->GetURLManager()->GetNrOfCategories(), myCollection->GetNrOfCategories());
    // Once the windows have taken them, the texts are let go; another peer knows nothing either.
    QByteArray gotURLs;
    QByteArray gotCategories;
    myClient->FillDataForIP(u"127.0.0.1"_s, gotURLs, gotCategories);
    QVERIFY(gotURLs.isEmpty() && gotCategories.isEmpty());
    myClient->FillDataForIP(u"10.0.0.9"_s, gotURLs, gotCategories);
    QVERIFY(gotURLs.isEmpty() && gotCategories.isEmpty());
    // A short wait then a recheck shows that no second delivery follows the first.
    QTest::qWait(20);
    QCOMPARE(counter.count, 1);
}

void TestCollectionTransfer::answerArrivingByteByByte() {
    // A peer of our own making answers the request one byte at a time.
    QTcpServer peer;
    QVERIFY(peer.listen(QHostAddress::LocalHost));
    AskAt(peer.serverPort());
    QString urls;
    QString categories;
    myCollection->SaveToString(urls, categories);
    const QByteArray answer = Frame(102, urls) + Frame(101, categories);
    QByteArray request;
    connect(&peer, &QTcpServer::newConnection, this, [&] {
        QTcpSocket* accepted = peer.nextPendingConnection();
        connect(accepted, &QTcpSocket::readyRead, this, [&, accepted] {
            request += accepted->readAll();
            if (request == "100@0=")
                Trickle(accepted, answer);
        });
    });
    VmTextsHeard counter(myClient.get(), u"127.0.0.1"_s);
    myClient->AddForwarder(u"kAction_URLDataAvailable"_s, &counter);
    myClient->ClientConnectTo(u"127.0.0.1"_s);
    // Byte-by-byte delivery takes one event-loop turn per byte, hence the long time-out.
    QTRY_COMPARE_WITH_TIMEOUT(counter.count, 1, 20000);
    QCOMPARE(request, "100@0="_ba);
    QCOMPARE(counter.urls, urls.toUtf8());
    QCOMPARE(counter.categories, categories.toUtf8());
}

void TestCollectionTransfer::brokenTextLeavesTheWindowAsItWas() {
    auto* window = new WorkplaceWindow(nullptr, u"127.0.0.1"_s);
    window->show();
    window->Event_Open();
    VmSharingLinks::AddForwarder(window);
    myClient->ClientConnectTo(u"127.0.0.1"_s);
    // The first transfer comes from the test's own server and fills the window with both links.
    QTRY_COMPARE(window->GetURLManager()->GetNrOfURLs(), myCollection->GetNrOfURLs());

    // A second transfer from a peer that sends a text that is no collection.
    QTcpServer peer;
    QVERIFY(peer.listen(QHostAddress::LocalHost));
    AskAt(peer.serverPort());
    // The forwarder is added again for the client that AskAt has just made anew.
    VmSharingLinks::AddForwarder(window);
    QPointer<QTcpSocket> accepted;
    connect(&peer, &QTcpServer::newConnection, this, [&] {
        accepted = peer.nextPendingConnection();
        // Both frames are well formed; only their texts are not a collection.
        accepted->write(Frame(102, u"<plist><dict><key>0"_s) + Frame(101, u"garbage"_s));
    });
    myClient->ClientConnectTo(u"127.0.0.1"_s);
    // The client closes the peer's connection once the broken text has arrived.
    QTRY_VERIFY(accepted && accepted->state() == QAbstractSocket::UnconnectedState);
    QTRY_COMPARE(myLog.filter(u"unreadable collection text"_s).size(), 1);
    // The rows from the first transfer stay, and no dialog is shown; the failure is only logged
    // once and shown in the window's status text.
    QCOMPARE(window->GetURLManager()->GetNrOfURLs(), myCollection->GetNrOfURLs());
    QVERIFY(myDialogs->Shown().isEmpty());
    // The window says that the collection did not come, over the rows it keeps.
    auto* status = window->findChild<QLabel*>(u"RemoteStatusText"_s);
    QVERIFY(status && status->isVisible());
    QCOMPARE(status->text(), u"The shared collection of 127.0.0.1 is not available."_s);
}

void TestCollectionTransfer::notSharingAnswersNothing() {
    // With sharing off, the connection is still accepted (ConnectToServer succeeds), but it is
    // closed without any byte written back.
    myServer->SetNewSharingState(false);
    QTcpSocket* raw = ConnectToServer();
    QVERIFY(raw);
    raw->write("100@0=");
    QTRY_COMPARE(raw->state(), QAbstractSocket::UnconnectedState);
    QVERIFY(raw->readAll().isEmpty());
}

void TestCollectionTransfer::repeatedRequestsAnsweredOnce() {
    // Requests piled up while the answer is still going out get no further copies of the collection.
    QTcpSocket* raw = ConnectToServer();
    QVERIFY(raw);
    // Three requests arrive in one write, so all three are queued before the first answer has gone
    // out.
    raw->write("100@0=100@0=100@0=");
    QByteArray received;
    QList<qint32> commands;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            received += raw->readAll();
            VmFrameReader::Frame frame;
            // Each complete frame is cut off the front, so a frame split across reads is finished
            // on a later pass.
            while (VmFrameReader::Peek(received, frame) == VmFrameReader::Status::Complete) {
                commands.append(frame.command);
                received.remove(0, frame.frameSize);
            }
            // The answer is two frames: the links (102), then the groups (101).
            return commands.size() >= 2;
        }(),
        5000);
    // A further pause catches any extra copy that a queued request would have produced.
    QTest::qWait(100);
    received += raw->readAll();
    QVERIFY(received.isEmpty());
    QCOMPARE(commands, (QList<qint32>{102, 101}));
    // Once it has gone out, the next request is answered again.
    raw->write("100@0=");
    QTRY_VERIFY(raw->bytesAvailable() > 0);
}

void TestCollectionTransfer::malformedFramesCloseTheConnection_data() {
    QTest::addColumn<QByteArray>("bytes");
    // An HTTP request, a signed length, a length above the 64 MiB limit, and thirteen digits of
    // command with no '@', each refused by the frame reader.
    QTest::newRow("letters") << "GET / HTTP/1.0\r\n\r\n"_ba;
    QTest::newRow("negative length") << "100@-1="_ba;
    QTest::newRow("length above 64 MiB") << "102@99999999="_ba;
    QTest::newRow("endless command") << "1234567890123"_ba;
}

void TestCollectionTransfer::malformedFramesCloseTheConnection() {
    QFETCH(QByteArray, bytes);
    QTcpSocket* raw = ConnectToServer();
    QVERIFY(raw);
    raw->write(bytes);
    QTRY_COMPARE(raw->state(), QAbstractSocket::UnconnectedState);
    // Exactly one log line names the peer, and no dialog is shown to the user.
    QCOMPARE(myLog.filter(u"malformed frame from 127.0.0.1"_s).size(), 1);
    QVERIFY(myDialogs->Shown().isEmpty());
}

void TestCollectionTransfer::unknownCommandIsNoticed() {
    QTcpSocket* raw = ConnectToServer();
    QVERIFY(raw);
    // Command 7 is no request, but it is a well-formed frame.
    raw->write(Frame(7, u"x"_s));
    QTRY_COMPARE(myDialogs->Shown().size(), 1);
    // The dialog names the peer and shows the frame's command followed by its payload.
    QCOMPARE(myDialogs->Shown().at(0).message, u"Can't process TCP from 127.0.0.1: 7x"_s);
    // The frame is consumed and the connection stays: a request on it is answered.
    raw->write("100@0=");
    QTRY_VERIFY(raw->bytesAvailable() > 0);
    QCOMPARE(raw->state(), QAbstractSocket::ConnectedState);
}

void TestCollectionTransfer::secondRequestReplacesTheFirst() {
    QTcpServer peer;
    QVERIFY(peer.listen(QHostAddress::LocalHost));
    AskAt(peer.serverPort());
    QList<QPointer<QTcpSocket>> accepted;
    // Every connection the client makes is kept; QPointer turns null for any socket that has since
    // been deleted, so it drops out of the count.
    connect(&peer, &QTcpServer::newConnection, this, [&] { accepted.append(peer.nextPendingConnection()); });
    myClient->ClientConnectTo(u"127.0.0.1"_s);
    myClient->ClientConnectTo(u"127.0.0.1"_s);
    // A connection counts as having asked when bytes from the client are waiting on it.
    const auto requests = [&accepted] {
        return std::count_if(accepted.cbegin(), accepted.cend(), [](const QPointer<QTcpSocket>& socket) {
            return socket && socket->bytesAvailable() > 0;
        });
    };
    QTRY_COMPARE(requests(), 1);
    // A further pause makes sure no late request shows up on the first connection.
    QTest::qWait(50);
    // The first connection was closed before its request went out; only the second asks.
    QCOMPARE(requests(), 1);
    // The one request is the plain request frame, with nothing before or after it.
    QCOMPARE(accepted.last()->readAll(), "100@0="_ba);
}

VORL_TEST_MAIN(TestCollectionTransfer)
#include "TestCollectionTransfer.moc"
