// The places of a sharing host's transfer listener, held by peers that read steadily, from many addresses. A
// headless node in one network namespace shares a collection of 100,000 links (an answer of about 48 MB) or
// of 10,000 (about 4.5 MB); the test's own peers, on plain sockets in a thread that has entered the other
// namespace, each bound to an address of its own on that side of the veth pair, ask for it and take it a turn
// (250 ms) at a time through a receive buffer of 32 KiB, as peers on slow links do, or as fast as it comes.
// What the node sends each of them is compared with the answer it must send. Where the namespaces cannot be
// made the test fails and says why.
//
// Peers that come back at once when the node closes them stand for hosts that keep asking; they are as many
// as the places and more, from more addresses than there are places, as on a busy network of some thirty
// hosts.

#include "sharing/VmShareAnswer.h"
#include "sharing/VmSharingManager.h"
#include "support/VmNetNamespaces.h"
#include "support/VmShareNode.h"
#include "support/VmTestPrograms.h"

#include <QElapsedTimer>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// What the readers of many addresses ask for holds them for some ten minutes.
constexpr int kManyReadersLinks = 100'000;
// The lone slow reader's node watches a peer's pace over 2 s where the program watches it over half a minute,
// and the answer (about 450 KB) takes the reader some 9 s: the floor would have had it several times over.
constexpr int kLoneReaderLinks = 1'000;
constexpr int kLonePaceWindowMs = 2'000;
constexpr int kTurnMs = 250;
constexpr int kSmallReceiveBuffer = 32 * 1024;
// Steady readers take 20,000 bytes a turn, 80,000 B/s: above the floor of an answer's pace, and never a
// second without taking some of it.
constexpr qint64 kSteadyBytes = 20'000;
// A peer on a link of some 400 kbit/s takes 12,500 bytes a turn, 50,000 B/s: below the floor.
constexpr qint64 kSlowBytes = 12'500;
// A peer that takes what came at each look, up to this much.
constexpr qint64 kAllThatCame = -1;
constexpr qint64 kMostAtOneLook = 4 * 1024 * 1024;
// How long a newcomer may wait for its answer while the places are held.
constexpr int kAnsweredWithinMs = 20'000;

// The peers' addresses on their end of the pair, beside the end's own 10.77.0.1: one for each place, five
// more that find every place taken, and a few further ones that ask while those wait.
constexpr int kPeerAddresses = VmSharingManager::kMaxConnections + 8;
QString PeerAddress(int n) {
    return u"10.77.0."_s + QString::number(11 + n);
}

// A connection from the source address to the node's listener, with a receive buffer of the given size (the
// system's own for 0), that asks for the shared collection; -1 when it could not be made.
int AskForCollection(const QString& source, int receiveBuffer) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    // Set before connecting, so that the window the peer offers is made for it.
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source.toLatin1().constData(), &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(VmSharingManager::kTransferPort);
    inet_pton(AF_INET, VmNetNamespaces::Address(1).toLatin1().constData(), &to.sin_addr);
    static constexpr char kRequest[] = "100@0=";
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 ||
        ::send(fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL) != qsizetype(sizeof kRequest - 1)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The bytes the node sent that wait to be read.
qsizetype Unread(int fd) {
    int bytes = 0;
    return ::ioctl(fd, FIONREAD, &bytes) == 0 ? bytes : 0;
}

// Whether the node has closed the connection: it reset it, or ended it and the peer has read all that came
// before the end. A connection ended the orderly way, as the node ends one whose whole answer the system has
// taken when a place is wanted, still holds the end of that answer for the peer.
bool NodeClosed(int fd) {
    pollfd watched{fd, POLLRDHUP, 0};
    if (::poll(&watched, 1, 0) != 1)
        return false;
    return (watched.revents & (POLLHUP | POLLERR)) != 0 ||
           ((watched.revents & POLLRDHUP) != 0 && Unread(fd) == 0);
}

// Peers that ask for the shared collection and take it a turn at a time, from a thread in the peers'
// namespace that looks at each every 10 ms.
class PacedPeers {
public:
    struct Peer {
        QString source;
        qint64 perTurn = 0;
        // It asks again at once when it finds that the node closed its connection.
        bool again = false;
        int fd = -1;
        qint64 got = 0;
        // What came is the beginning of the answer.
        bool right = true;
        // Milliseconds on the peers' clock: when it asked, took its first byte, had the whole answer, found
        // its connection closed by the node before that; -1 until then.
        qint64 askedMs = -1;
        qint64 firstMs = -1;
        qint64 wholeMs = -1;
        qint64 closedMs = -1;
        // When bytes of the answer first waited for it: the node had given it a place.
        qint64 servedMs = -1;
        bool leave = false;
        bool left = false;

        bool Open() const { return fd >= 0 && closedMs < 0 && !left; }
    };

    PacedPeers(const VmNetNamespaces& net, const QByteArray& answer)
        : myAnswer(answer) {
        myClock.start();
        myThread = std::thread([this, &net] {
            pthread_setname_np(pthread_self(), "paced peers");
            myInNamespace = net.Enter(0);
            myStarted = true;
            if (myInNamespace)
                Run();
        });
    }
    ~PacedPeers() {
        myStop = true;
        myThread.join();
        for (const Peer& peer : std::as_const(myPeers)) {
            if (peer.fd >= 0)
                ::close(peer.fd);
        }
    }
    PacedPeers(const PacedPeers&) = delete;
    PacedPeers& operator=(const PacedPeers&) = delete;

    // A peer that asks from the source at the next look and takes `perTurn` bytes a turn (kAllThatCame: what
    // came), asking again at its next turn whenever the node closes it if `again`; its index.
    int Add(const QString& source, qint64 perTurn, int receiveBuffer = kSmallReceiveBuffer,
            bool again = false) {
        std::lock_guard lock(myMutex);
        myPeers.append({source, perTurn, again});
        myBuffers.append(receiveBuffer);
        return int(myPeers.size() - 1);
    }
    // The peer closes its connection at the next look.
    void Leave(int index) {
        std::lock_guard lock(myMutex);
        myPeers[index].leave = true;
    }
    QList<Peer> Peers() const {
        std::lock_guard lock(myMutex);
        return myPeers;
    }
    // The connections the peers that ask again had before their present ones, in the order they ended.
    QList<Peer> Past() const {
        std::lock_guard lock(myMutex);
        return myPast;
    }
    Peer At(int index) const {
        std::lock_guard lock(myMutex);
        return myPeers.at(index);
    }
    bool InNamespace() const { return myInNamespace || !myStarted; }
    qint64 NowMs() const { return myClock.elapsed(); }

private:
    void Run() {
        QByteArray buffer(kMostAtOneLook, Qt::Uninitialized);
        QList<qint64> nextTurn;
        while (!myStop) {
            {
                std::lock_guard lock(myMutex);
                const qint64 now = myClock.elapsed();
                for (qsizetype i = 0; i < myPeers.size(); ++i) {
                    Peer& peer = myPeers[i];
                    if (nextTurn.size() <= i)
                        nextTurn.append(now);
                    if (peer.again && peer.closedMs >= 0 && !peer.left && now >= nextTurn.at(i)) {
                        myPast.append(peer);
                        if (peer.fd >= 0)
                            ::close(peer.fd);
                        peer = Peer{peer.source, peer.perTurn, true};
                        nextTurn[i] = now + kTurnMs;
                    }
                    if (peer.askedMs < 0) {
                        peer.askedMs = now;
                        peer.fd = AskForCollection(peer.source, myBuffers.at(i));
                        if (peer.fd < 0)
                            peer.closedMs = now;
                    }
                    if (peer.leave && !peer.left) {
                        if (peer.fd >= 0)
                            ::close(peer.fd);
                        peer.fd = -1;
                        peer.left = true;
                    }
                    if (!peer.Open() || peer.wholeMs >= 0)
                        continue;
                    if (peer.servedMs < 0 && Unread(peer.fd) > 0)
                        peer.servedMs = now;
                    if (peer.perTurn == kAllThatCame || now >= nextTurn.at(i)) {
                        nextTurn[i] += kTurnMs;
                        Take(peer, buffer, now);
                    }
                    if (peer.wholeMs < 0 && peer.closedMs < 0 && NodeClosed(peer.fd))
                        peer.closedMs = now;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    void Take(Peer& peer, QByteArray& buffer, qint64 now) {
        qint64 wanted = peer.perTurn == kAllThatCame ? buffer.size() : peer.perTurn;
        while (wanted > 0) {
            const ssize_t got = ::recv(peer.fd, buffer.data(), size_t(wanted), MSG_DONTWAIT);
            if (got <= 0) {
                if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                    peer.closedMs = now;
                return;
            }
            peer.right = peer.right && peer.got + got <= myAnswer.size() &&
                         std::memcmp(buffer.constData(), myAnswer.constData() + peer.got, size_t(got)) == 0;
            if (peer.firstMs < 0)
                peer.firstMs = now;
            peer.got += got;
            wanted -= got;
            if (peer.got == myAnswer.size()) {
                peer.wholeMs = now;
                return;
            }
        }
    }

    const QByteArray& myAnswer;
    QElapsedTimer myClock;
    mutable std::mutex myMutex;
    QList<Peer> myPeers;
    QList<Peer> myPast;
    QList<int> myBuffers;
    std::atomic<bool> myStop{false};
    std::atomic<bool> myStarted{false};
    std::atomic<bool> myInNamespace{false};
    std::thread myThread;
};

// How long after it asked the peer took its first byte, or its whole answer.
qint64 AnsweredAfter(const PacedPeers::Peer& peer, bool whole) {
    const qint64 at = whole ? peer.wholeMs : peer.firstMs;
    return at < 0 ? -1 : at - peer.askedMs;
}

// What became of a newcomer: when its whole answer came, or how far it got.
QString Outcome(const PacedPeers::Peer& peer) {
    if (peer.wholeMs >= 0)
        return u"%1 ms (first byte after %2 ms)"_s.arg(AnsweredAfter(peer, true))
            .arg(peer.servedMs - peer.askedMs);
    const QString end =
        peer.closedMs >= 0 ? u"closed after %1 ms"_s.arg(peer.closedMs - peer.askedMs) : u"still waiting"_s;
    return u"nothing whole (%1 bytes, %2)"_s.arg(peer.got).arg(end);
}

} // namespace

class TestSharingPlaces : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void newcomersTakePlacesFromTheLargestHolders_data();
    void newcomersTakePlacesFromTheLargestHolders();
    void abandonedWaitLeavesTheQueue();
    void askingAgainAtOnce();
    void newcomersAreServedInTurn_data();
    void newcomersAreServedInTurn();
    void loneSlowReaderKeepsItsPlace();

private:
    // The node shares a collection of generated links, watching its peers' pace over `paceWindowMs` (started
    // anew for another count or window).
    void Share(int links, int paceWindowMs = VmSharingManager::kPaceWindowMs);
    // Steady readers from `addresses` addresses, `each` from each, all being answered.
    void StartReaders(PacedPeers& peers, int addresses, int each);
    // Once the node has let go of the connections of the case before.
    static void LetTheNodeSettle();

    std::unique_ptr<VmNetNamespaces> myNet;
    std::unique_ptr<VmShareNode> myNode;
    int myNodeLinks = 0;
    int myNodePaceWindowMs = 0;
    QByteArray myAnswer;
};

void TestSharingPlaces::initTestCase() {
    QVERIFY2(!qEnvironmentVariable("VORL_SHARE_NODE").isEmpty(), "VORL_SHARE_NODE names no node program");
    myNet = std::make_unique<VmNetNamespaces>();
    QVERIFY2(myNet->IsReady(), qPrintable(u"the network namespaces could not be made (root and iproute2 are "
                                          u"needed): "_s +
                                          myNet->Error()));
    for (int n = 0; n < kPeerAddresses; ++n)
        QVERIFY2(myNet->AddAddress(0, PeerAddress(n)), qPrintable(myNet->Error()));
}

void TestSharingPlaces::Share(int links, int paceWindowMs) {
    if (myNode && myNodeLinks == links && myNodePaceWindowMs == paceWindowMs)
        return;
    // The node shares its collection on the transfer port of 10.77.0.2.
    myNode.reset();
    myNodeLinks = links;
    myNodePaceWindowMs = paceWindowMs;
    myNode = std::make_unique<VmShareNode>(myNet->Prefix(1),
                                           QStringList{u"--urls"_s, QString::number(links),
                                                       u"--pace-window-ms"_s, QString::number(paceWindowMs)});
    QVERIFY(myNode->WaitUntilReady());
    myNode->Send(u"join"_s);
    QVERIFY(!myNode->WaitFor(u"member 10.77.0.2"_s).isEmpty());
    myNode->Send(u"share on"_s);
    QCOMPARE(myNode->WaitFor(u"shares "_s), u"shares 10.77.0.2/Me"_s);
    const std::unique_ptr<VmUrlManager> shared = VmShareNode::Collection(links);
    QByteArray urls;
    QByteArray categories;
    QVERIFY(shared->SaveToData(urls, categories));
    myAnswer = VmShareAnswer::MakeFrames(urls, categories);
    QVERIFY(!myAnswer.isEmpty());
}

void TestSharingPlaces::cleanupTestCase() {
    myNode.reset();
    myNet.reset();
}

void TestSharingPlaces::LetTheNodeSettle() {
    // The node lets go of the connections of the case before, closed by their peers, in its own time: until
    // it has, they still count among the places of their addresses.
    QTest::qWait(2000);
}

void TestSharingPlaces::StartReaders(PacedPeers& peers, int addresses, int each) {
    LetTheNodeSettle();
    for (int address = 0; address < addresses; ++address) {
        for (int i = 0; i < each; ++i)
            peers.Add(PeerAddress(address), kSteadyBytes);
    }
    const auto answered = [&peers] {
        const QList<PacedPeers::Peer> all = peers.Peers();
        return std::all_of(all.cbegin(), all.cend(), [](const PacedPeers::Peer& peer) {
            return peer.firstMs >= 0 || peer.closedMs >= 0;
        });
    };
    // The answer is built when it is first asked for.
    QTRY_VERIFY_WITH_TIMEOUT(answered(), 60'000);
    QVERIFY(peers.InNamespace());
    // A few turns of steady reading, as the readers have kept it up for minutes.
    QTest::qWait(4 * kTurnMs);
    for (const PacedPeers::Peer& peer : peers.Peers())
        QVERIFY2(peer.Open() && peer.right, qPrintable(peer.source));
}

void TestSharingPlaces::newcomersTakePlacesFromTheLargestHolders_data() {
    QTest::addColumn<int>("newcomers");
    QTest::addColumn<qint64>("perTurn");
    // One peer of a sixth address asks and takes the whole answer as fast as it comes.
    QTest::newRow("a sixth address") << 1 << kAllThatCame;
    // Five more addresses ask one after the other and read as the others do: each takes a place from an
    // address that holds four, never from one that gave up a place already.
    QTest::newRow("five more addresses") << 5 << kSteadyBytes;
}

void TestSharingPlaces::newcomersTakePlacesFromTheLargestHolders() {
    QFETCH(int, newcomers);
    QFETCH(qint64, perTurn);
    constexpr int kAddresses = 5;
    constexpr int kEach = VmSharingManager::kMaxConnectionsPerAddress;
    Share(kManyReadersLinks);
    if (QTest::currentTestFailed())
        return;
    // Twenty steady readers, four from each of five addresses, hold every place: 1.6 MB/s in all.
    PacedPeers peers(*myNet, myAnswer);
    StartReaders(peers, kAddresses, kEach);
    if (QTest::currentTestFailed())
        return;
    const QList<PacedPeers::Peer> before = peers.Peers();
    const bool whole = perTurn == kAllThatCame;
    QList<qint64> answeredMs;
    for (int n = 0; n < newcomers; ++n) {
        const int index = peers.Add(PeerAddress(kAddresses + n), perTurn, whole ? 0 : kSmallReceiveBuffer);
        const auto settled = [&] {
            const PacedPeers::Peer peer = peers.At(index);
            return (whole ? peer.wholeMs : peer.firstMs) >= 0 || peer.closedMs >= 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(settled(), kAnsweredWithinMs);
        const PacedPeers::Peer peer = peers.At(index);
        QVERIFY2(
            peer.closedMs < 0 && peer.right,
            qPrintable(
                u"%1 was closed after %2 of %3 bytes"_s.arg(peer.source).arg(peer.got).arg(myAnswer.size())));
        answeredMs.append(AnsweredAfter(peer, whole));
    }
    // The readers go on a while beside the newcomers.
    QTest::qWait(4 * kTurnMs);
    const QList<PacedPeers::Peer> after = peers.Peers();
    QHash<QString, int> gaveUp;
    QStringList closed;
    for (qsizetype i = 0; i < before.size(); ++i) {
        const PacedPeers::Peer& reader = after.at(i);
        if (reader.closedMs >= 0) {
            ++gaveUp[reader.source];
            closed.append(reader.source);
        } else {
            QVERIFY2(reader.Open() && reader.got > before.at(i).got && reader.right,
                     qPrintable(reader.source));
        }
    }
    QStringList times;
    for (const qint64 ms : std::as_const(answeredMs))
        times.append(QString::number(ms));
    qInfo(
        "20 steady readers from 5 addresses: %d newcomer(s) from other addresses answered (%s) after %s ms; "
        "readers closed for them: %s",
        newcomers, whole ? "whole" : "first bytes", qPrintable(times.join(u", "_s)),
        qPrintable(closed.join(u", "_s)));
    QCOMPARE(closed.size(), newcomers);
    for (auto it = gaveUp.cbegin(); it != gaveUp.cend(); ++it)
        QVERIFY2(it.value() == 1, qPrintable(it.key()));
    for (int n = 0; n < newcomers; ++n)
        QVERIFY2(after.at(before.size() + n).closedMs < 0, qPrintable(PeerAddress(kAddresses + n)));
}

void TestSharingPlaces::abandonedWaitLeavesTheQueue() {
    // Twenty steady readers from twenty addresses, one each: nobody holds more than a fair share, and a
    // newcomer from another address waits for a place.
    Share(kManyReadersLinks);
    if (QTest::currentTestFailed())
        return;
    PacedPeers peers(*myNet, myAnswer);
    StartReaders(peers, VmSharingManager::kMaxConnections, 1);
    if (QTest::currentTestFailed())
        return;
    const QString source = PeerAddress(VmSharingManager::kMaxConnections);
    const int first = peers.Add(source, kAllThatCame, 0);
    QTest::qWait(1000);
    PacedPeers::Peer waiting = peers.At(first);
    QVERIFY2(waiting.got == 0 && waiting.closedMs < 0, "the newcomer did not wait");
    // It gives up and asks again at once: the try it gave up holds no place in the queue.
    peers.Leave(first);
    QTest::qWait(50);
    const int second = peers.Add(source, kAllThatCame, 0);
    QTest::qWait(1000);
    waiting = peers.At(second);
    QVERIFY2(waiting.got == 0 && waiting.closedMs < 0,
             qPrintable(u"the second try was closed after %1 ms"_s.arg(waiting.closedMs - waiting.askedMs)));
    // A reader leaves: its place goes to the one that waits.
    const qint64 leftAt = peers.NowMs();
    peers.Leave(0);
    QTRY_VERIFY_WITH_TIMEOUT(peers.At(second).wholeMs >= 0 || peers.At(second).closedMs >= 0,
                             kAnsweredWithinMs);
    const PacedPeers::Peer answered = peers.At(second);
    qInfo("a second try from a twenty-first address, the first given up: answered whole %lld ms after a "
          "reader left",
          answered.wholeMs - leftAt);
    QVERIFY(answered.closedMs < 0 && answered.right);
}

void TestSharingPlaces::askingAgainAtOnce() {
    // Twenty steady readers from five addresses hold every place. A sixth address takes one of them and its
    // whole answer as fast as it comes, and asks again at once on a new connection while its first one, done
    // with, is still open, as it is for a moment after a peer closes it and before the node has seen that.
    Share(kManyReadersLinks);
    if (QTest::currentTestFailed())
        return;
    PacedPeers peers(*myNet, myAnswer);
    StartReaders(peers, 5, VmSharingManager::kMaxConnectionsPerAddress);
    if (QTest::currentTestFailed())
        return;
    const qsizetype readers = peers.Peers().size();
    QStringList times;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int index = peers.Add(PeerAddress(5), kAllThatCame, 0);
        QTRY_VERIFY_WITH_TIMEOUT(peers.At(index).wholeMs >= 0 || peers.At(index).closedMs >= 0,
                                 kAnsweredWithinMs);
        times.append(Outcome(peers.At(index)));
        QVERIFY2(peers.At(index).closedMs < 0 && peers.At(index).right,
                 qPrintable(u"try %1: %2"_s.arg(attempt + 1).arg(times.last())));
    }
    qInfo("a sixth address asking again at once after its whole answer: answered whole after %s",
          qPrintable(times.join(u" and "_s)));
    // The second try took the place its own first one held: no reader gave up another.
    const QList<PacedPeers::Peer> after = peers.Peers();
    const qsizetype closed = std::count_if(after.cbegin(), after.cbegin() + readers,
                                           [](const PacedPeers::Peer& peer) { return peer.closedMs >= 0; });
    QCOMPARE(closed, qsizetype(1));
}

void TestSharingPlaces::newcomersAreServedInTurn_data() {
    QTest::addColumn<int>("fourFrom");
    QTest::addColumn<int>("oneFrom");
    QTest::addColumn<int>("newcomers");
    // Five addresses keep four readers each, and twenty more addresses one each, asking again at once when
    // closed: every address that holds a place holds one, and five addresses wait for one all the time.
    QTest::newRow("5 x 4 and 20 x 1 readers") << 5 << 20 << 1;
    // Twenty-five addresses with a reader each: every place is held by an address of its own.
    QTest::newRow("25 x 1 readers") << 0 << 25 << 1;
    // Three further addresses ask half a second apart: each is served after those that waited before it.
    QTest::newRow("25 x 1 readers, three newcomers") << 0 << 25 << 3;
}

void TestSharingPlaces::newcomersAreServedInTurn() {
    QFETCH(int, fourFrom);
    QFETCH(int, oneFrom);
    QFETCH(int, newcomers);
    constexpr int kPlaces = VmSharingManager::kMaxConnections;
    // How long the readers keep at it before the newcomers come, as they would have kept it up for minutes.
    constexpr int kSteadyMs = 4'000;
    // The node looks at those who wait ten times a second.
    constexpr qint64 kOneLookMs = 100;
    Share(kManyReadersLinks);
    if (QTest::currentTestFailed())
        return;
    LetTheNodeSettle();
    PacedPeers peers(*myNet, myAnswer);
    for (int address = 0; address < fourFrom + oneFrom; ++address) {
        const int each = address < fourFrom ? VmSharingManager::kMaxConnectionsPerAddress : 1;
        for (int i = 0; i < each; ++i)
            peers.Add(PeerAddress(address), kSteadyBytes, kSmallReceiveBuffer, true);
    }
    const auto served = [&peers] {
        const QList<PacedPeers::Peer> all = peers.Peers();
        return std::count_if(all.cbegin(), all.cend(),
                             [](const PacedPeers::Peer& peer) { return peer.Open() && peer.servedMs >= 0; });
    };
    // The answer is built when it is first asked for.
    QTRY_VERIFY_WITH_TIMEOUT(served() >= kPlaces, 60'000);
    QVERIFY(peers.InNamespace());
    QTest::qWait(kSteadyMs);
    const qint64 from = peers.NowMs();
    const qsizetype pastBefore = peers.Past().size();
    QList<int> newcomer;
    for (int n = 0; n < newcomers; ++n) {
        if (n > 0)
            QTest::qWait(500);
        newcomer.append(peers.Add(PeerAddress(fourFrom + oneFrom + n), kAllThatCame, 0));
    }
    const auto settled = [&] {
        return std::all_of(newcomer.cbegin(), newcomer.cend(), [&peers](int index) {
            const PacedPeers::Peer peer = peers.At(index);
            return peer.wholeMs >= 0 || peer.closedMs >= 0;
        });
    };
    // What did not come in time is told below, with the figures.
    [[maybe_unused]] const bool inTime = QTest::qWaitFor(settled, newcomers * 500 + kAnsweredWithinMs);
    const qint64 to = peers.NowMs();
    const QList<PacedPeers::Peer> now = peers.Peers();
    QList<PacedPeers::Peer> connections = peers.Past().mid(pastBefore);
    // Every connection of the readers that came or went while the newcomers were about: how often places
    // changed hands, and who was served when.
    qint64 opened = 0;
    qint64 handedOver = 0;
    for (const PacedPeers::Peer& peer : std::as_const(connections)) {
        opened += peer.askedMs >= from;
        handedOver += peer.servedMs >= 0;
    }
    for (qsizetype i = 0; i < now.size(); ++i) {
        if (!newcomer.contains(int(i))) {
            opened += now.at(i).askedMs >= from;
            connections.append(now.at(i));
        }
    }
    const double seconds = double(std::max<qint64>(1, to - from)) / 1000.0;
    QStringList times;
    for (const int index : std::as_const(newcomer))
        times.append(Outcome(now.at(index)));
    qInfo("%d x 4 and %d x 1 readers at 80,000 B/s asking again at once: %d newcomer(s) from further "
          "addresses answered whole after %s; over %.1f s, %.1f connections opened and %.1f places handed "
          "over a second",
          fourFrom, oneFrom, newcomers, qPrintable(times.join(u", "_s)), seconds, double(opened) / seconds,
          double(handedOver) / seconds);
    for (int n = 0; n < newcomers; ++n) {
        const PacedPeers::Peer& peer = now.at(newcomer.at(n));
        QVERIFY2(peer.wholeMs >= 0 && peer.closedMs < 0 && peer.right,
                 qPrintable(u"%1: %2"_s.arg(peer.source, times.at(n))));
        QVERIFY2(AnsweredAfter(peer, true) <= kAnsweredWithinMs, qPrintable(times.at(n)));
        // Nobody who asked after it was given a place before it: not a reader coming back, not a later
        // newcomer. Two let in at one look of the node may see their first bytes in either order.
        const qint64 before = peer.servedMs - kOneLookMs;
        for (const PacedPeers::Peer& other : std::as_const(connections)) {
            QVERIFY2(other.servedMs < 0 || other.servedMs >= before || other.askedMs <= peer.askedMs,
                     qPrintable(u"%1, asking %2 ms after %3, was served %4 ms before it"_s.arg(other.source)
                                    .arg(other.askedMs - peer.askedMs)
                                    .arg(peer.source)
                                    .arg(peer.servedMs - other.servedMs)));
        }
        for (int later = n + 1; later < newcomers; ++later)
            QVERIFY2(now.at(newcomer.at(later)).servedMs < 0 || now.at(newcomer.at(later)).servedMs >= before,
                     qPrintable(peer.source));
    }
}

void TestSharingPlaces::loneSlowReaderKeepsItsPlace() {
    // One peer on a slow link, every other place free, takes the whole answer.
    Share(kLoneReaderLinks, kLonePaceWindowMs);
    if (QTest::currentTestFailed())
        return;
    PacedPeers peers(*myNet, myAnswer);
    const int reader = peers.Add(PeerAddress(0), kSlowBytes);
    const int expectedMs = int(myAnswer.size() / kSlowBytes) * kTurnMs;
    QTRY_VERIFY_WITH_TIMEOUT(peers.At(reader).wholeMs >= 0 || peers.At(reader).closedMs >= 0,
                             expectedMs + 60'000);
    QVERIFY(peers.InNamespace());
    const PacedPeers::Peer peer = peers.At(reader);
    const qint64 endMs = peer.wholeMs >= 0 ? peer.wholeMs : peer.closedMs;
    qInfo("a lone reader at 50,000 B/s: %s after %.1f s, %lld of %lld bytes (%.0f B/s)",
          peer.wholeMs >= 0 ? "answered whole" : "closed", double(endMs - peer.askedMs) / 1000.0, peer.got,
          qint64(myAnswer.size()),
          double(peer.got) * 1000.0 / double(std::max<qint64>(1, endMs - peer.askedMs)));
    QVERIFY(peer.closedMs < 0);
    QVERIFY(peer.right);
    // It was below the floor for several of the node's pace windows.
    const qint64 tookMs = endMs - peer.askedMs;
    QVERIFY2(tookMs >= 3 * kLonePaceWindowMs && peer.got * 1000 < VmSharingManager::kMinAnswerPace * tookMs,
             qPrintable(u"%1 bytes in %2 ms"_s.arg(peer.got).arg(tookMs)));
}

VORL_TEST_GUILESS_MAIN(TestSharingPlaces)
#include "TestSharingPlaces.moc"
