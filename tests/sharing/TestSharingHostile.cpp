// Sharing against a hostile host on the same network. Peers of the test's own, on plain sockets in threads
// beside the event loop (so what they send and hold is not the program's memory or time), flood, fill and
// fool the program's sharing manager over real UDP and TCP from loopback addresses of their own, in a
// network namespace where the sharing group runs over loopback. Each case measures what the user would
// feel: the longest stall of the window's thread (the longest one turn of its loop holds it on its events),
// the resident memory added, the window thread's own time, and what the windows and message boxes
// show.

#include "VmTestSharingHost.h"
#include "collection_window/WorkplaceWindow.h"
#include "model/VmMessageBox.h"
#include "platform/VmSystemLog.h"
#include "sharing/ChatWindow.h"
#include "sharing/EasyUDPSocket.h"
#include "sharing/SharesWindow.h"
#include "sharing/VmFrameReader.h"
#include "sharing/VmShareAnswer.h"
#include "sharing/VmTCPSocket.h"
#include "sharing/VmTransferSpans.h"
#include "support/VmFakeDatagramPort.h"
#include "support/VmLoopWait.h"
#include "support/VmSanitizerBuild.h"
#include "support/VmStallWatch.h"
#include "support/VmTestPrograms.h"
#include "support/VmTestWorkplaceHost.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkInterface>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

constexpr int kCollectionURLs = 100'000;
constexpr int kIdleMs = 1000; // the connections' idle time, shortened for the test
// How long a case's process may do nothing while it waits for the program: every connection in play is closed
// once it has waited its manager's idle span without a byte going either way, and no manager here has a
// longer one than the program's. However long a loaded machine takes for the work, a wait goes on while the
// process works (VmLoopWait::WhileWorking).
constexpr int kQuietMs = VmTransferSpans().idleMs;

// A collection of 1,000 URLs (an answer of about 445 KB), for the cases where the answer's size does not
// count.
void FillSmallCollection(VmUrlManager& collection) {
    for (int i = 0; i < 1000; ++i)
        collection.AppendUrl(u"http://www.example.org/collection/page%1.html"_s.arg(i));
}

// The sanitizer build runs the same code several times slower, with pauses of its own (it recycles the memory
// it holds back to catch a use after free), and that holding back is the memory it shows: there the figures
// are reported, and only the other checks are held.
constexpr bool kFiguresHeld = !VmTestSupport::kSanitized;

// A figure (milliseconds, megabytes) held below its limit where the build's figures mean what they say.
#define VM_VERIFY_BELOW(figure, limit)                                                                       \
    do {                                                                                                     \
        if (kFiguresHeld)                                                                                    \
            QVERIFY2((figure) < (limit), qPrintable(QString::number(figure)));                               \
    } while (false)

// ------------------------------------------------------------------------------------------ measuring

double ResidentMB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The resident set after the allocator has handed back what it holds free, so that memory let go by an
// earlier case does not count against (or for) the next.
double SettledResidentMB() {
    malloc_trim(0);
    return ResidentMB();
}

// The window thread's stall figures, as every stall check takes them: the longest one turn of its loop held
// it on the events it delivered, and the longest wall-clock gap beside it. A probe runs with every tick of
// its timer, for what the test samples on that thread. A case is run again, with peers of other addresses,
// only while each of its passes had a turn over the limit (VmStallPasses); where the figures are held, the
// turns are too long when every pass had one.
using StallMeter = VmStallWatch;

#define VM_VERIFY_SHORT_TURNS_HELD(passes)                                                                   \
    do {                                                                                                     \
        if (kFiguresHeld)                                                                                    \
            VM_VERIFY_SHORT_TURNS(passes);                                                                   \
    } while (false)

// A user who reads each message box for a while and then presses its button; the texts are kept.
class BoxReader final : public QObject {
public:
    explicit BoxReader(int readingMs)
        : myReadingMs(readingMs) {
        qApp->installEventFilter(this);
    }
    ~BoxReader() override { qApp->removeEventFilter(this); }
    QStringList texts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (box && event->type() == QEvent::Show) {
            texts.append(box->text());
            QTimer::singleShot(myReadingMs, box, [box] { box->accept(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int myReadingMs;
};

// ------------------------------------------------------------------------------------------ the peers

sockaddr_in Address(const char* text, quint16 port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, text, &address.sin_addr);
    return address;
}

// A socket of the given kind bound to a loopback address of the peer's own; sends give up after 10 s.
int Socket(int type, const QByteArray& source) {
    const int fd = ::socket(AF_INET, type, 0);
    const sockaddr_in from = Address(source.constData(), 0);
    const timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A TCP connection from the source address to the program's listener, with a receive buffer of the given size
// (the system's own, which grows, for 0); -1 when it could not be made.
int Dial(const QByteArray& source, quint16 port, int receiveBuffer = 0) {
    const int fd = Socket(SOCK_STREAM, source);
    // Set before connecting, so that the window the peer offers is made for it.
    if (fd >= 0 && receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    const sockaddr_in to = Address("127.0.0.1", port);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= sent;
    }
    return true;
}

bool SendAll(int fd, const QByteArray& bytes) {
    return SendAll(fd, bytes.constData(), bytes.size());
}

// The connections of a case's peers, closed however the case ends, so that the program is rid of them before
// the next case.
struct PeerSockets {
    PeerSockets() = default;
    PeerSockets(const PeerSockets&) = delete;
    PeerSockets& operator=(const PeerSockets&) = delete;
    ~PeerSockets() {
        for (const int fd : std::as_const(fds))
            ::close(fd);
    }
    bool AllOpened() const { return !fds.contains(-1); }
    QList<int> fds;
};

// Whether the program has closed the connection (end of stream or reset), unread bytes or not.
bool ClosedByPeer(int fd) {
    pollfd watched{fd, POLLRDHUP, 0};
    return ::poll(&watched, 1, 0) == 1 && (watched.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

qsizetype Waiting(int fd) {
    int bytes = 0;
    ::ioctl(fd, FIONREAD, &bytes);
    return bytes;
}

// One group datagram to the program's group port.
bool SendDatagram(int fd, const QByteArray& datagram) {
    const sockaddr_in to = Address("127.0.0.1", VmURLSharing::kGroupPort);
    return ::sendto(fd, datagram.constData(), size_t(datagram.size()), 0,
                    reinterpret_cast<const sockaddr*>(&to), sizeof to) == datagram.size();
}

// How many of a peer's packets the program has taken, as the test sees it on the window's thread; the peer
// waits on it.
class Taken {
public:
    void Add(qint64 packets = 1) {
        {
            std::lock_guard lock(myMutex);
            myCount += packets;
        }
        myMore.notify_all();
    }
    qint64 Count() {
        std::lock_guard lock(myMutex);
        return myCount;
    }
    // Until at least `count` are taken, or a little while.
    void WaitFor(qint64 count) {
        std::unique_lock lock(myMutex);
        myMore.wait_for(lock, std::chrono::milliseconds(5), [&] { return myCount >= count; });
    }

private:
    std::mutex myMutex;
    std::condition_variable myMore;
    qint64 myCount = 0;
};

// Group packets sent in datagrams of `perDatagram` each (a datagram may carry several), never more than
// `ahead` datagrams beyond what the program has taken: the kernel would otherwise drop what the program
// cannot read at once, and the flood would not reach it.
void SendPackets(const QByteArray& source, int count, int perDatagram, int ahead,
                 const std::function<QByteArray(int)>& packet, Taken& taken) {
    const int fd = Socket(SOCK_DGRAM, source);
    QElapsedTimer clock;
    clock.start();
    for (int sent = 0; sent < count && clock.elapsed() < 60'000;) {
        if ((sent - taken.Count()) / perDatagram >= ahead) {
            taken.WaitFor(sent - qint64(ahead - 1) * perDatagram);
            continue;
        }
        QByteArray datagram;
        for (int i = 0; i < perDatagram && sent < count; ++i)
            datagram += packet(sent++);
        SendDatagram(fd, datagram);
    }
    ::close(fd);
}

// The kinds of the sharing manager's log lines, told by how they begin (the most particular first), and the
// throttles of each: the group's own problems and the input it drops have one each.
struct LogKind {
    QString prefix;
    int throttles;
};
const LogKind kLogKinds[] = {
    {u"Vorl - collection transfer: "_s, 1}, {u"Vorl - sharing group: "_s, 2}, {u"Vorl - "_s, 1}};

// The kinds of which the log holds more lines than their throttles let through in `minutes` of their minutes,
// with their first lines; empty when there are none.
QString OverThrottles(const QStringList& log, qint64 minutes) {
    QStringList over;
    QStringList rest = log;
    for (const LogKind& kind : kLogKinds) {
        QStringList lines;
        rest.removeIf([&](const QString& line) {
            const bool ofKind = line.startsWith(kind.prefix);
            if (ofKind)
                lines.append(line);
            return ofKind;
        });
        // In each minute kLines, and in each but the first a line that counts those left out.
        const qint64 most = kind.throttles * (minutes * VmLogThrottle::kLines + minutes - 1);
        if (lines.size() > most)
            over.append(u"%1 lines of \"%2\" (at most %3), the first: "_s.arg(lines.size())
                            .arg(kind.prefix)
                            .arg(most) +
                        lines.mid(0, 3).join(u"; "_s));
    }
    if (!rest.isEmpty())
        over.append(u"lines of no throttled kind: "_s + rest.join(u"; "_s));
    return over.join(u"\n"_s);
}

QByteArray Packet(qint32 command, const QString& text) {
    return EasyUDPSocket::CreatePacket(command, VmSharingManager::PackData(text));
}

QByteArray Frame(qint32 command, const QByteArray& utf8) {
    return VmFrameReader::Make(command, VmSharingManager::PackBytes(utf8));
}

// The peers of one case, each on its own loopback address, n connections from each; a pass of a case after
// the first takes addresses after those of the passes before.
QList<QByteArray> Sources(int test, int addresses, int pass = 0) {
    QList<QByteArray> sources;
    for (int i = 0; i < addresses; ++i)
        sources.append("127.0." + QByteArray::number(test) + '.' +
                       QByteArray::number(pass * addresses + i + 2));
    return sources;
}

} // namespace

class TestSharingHostile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void oversizedUnknownCommandIsCut_data();
    void oversizedUnknownCommandIsCut();
    void idleConnectionsMakeRoom();
    void nonReadingRequestersHoldLittle();
    void unfinishedFramesAreBounded();
    void slowReadersMakeRoom();
    void floodSparesAnswersUnderWay();
    void memberFloodKeepsMemoryFlat();
    void shareFloodCostsLittle_data();
    void shareFloodCostsLittle();
    void unaskedTextsChangeNoWindow();
    void onlyTheAskedTextsAreTaken();
    void noticeFloodShowsOneBoxPerPeer_data();
    void noticeFloodShowsOneBoxPerPeer();
    void chatFloodKeepsTheWindowResponsive();
    void longChatLinesKeepTheWindowResponsive();

private:
    // Runs the peer's work in a thread of its own while the window thread's loop runs as the program's does
    // (VmLoopWait); false when it did not end.
    bool Beside(const std::function<void()>& work, int milliseconds = 60'000);
    // The program stops sharing and starts again: what it built for others is let go.
    void RestartSharing();

    std::unique_ptr<VmUrlManager> myCollection;
    std::unique_ptr<VmURLSharing> myVictim;
    std::unique_ptr<VmTestSharingHost> myHost;
    std::unique_ptr<VmTestWorkplaceHost> myWorkplaceHost;
    std::unique_ptr<VmLinkedServices> myServices;
    quint16 myPort = 0;
    QStringList myLog;
    VmSystemLog::Sink myPreviousSink;
};

void TestSharingHostile::initTestCase() {
    // Only in a network of its own does the test lift the group's switch: nothing but loopback is here.
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& interface : interfaces)
        QVERIFY2(interface.flags().testFlag(QNetworkInterface::IsLoopBack),
                 "this test runs only in a network namespace of its own (run-in-loopback-group)");
    myPreviousSink = VmSystemLog::ReplaceSink([this](int, const QString& line) { myLog.append(line); });
    myCollection = std::make_unique<VmUrlManager>(true);
    for (int i = 0; i < kCollectionURLs; ++i)
        myCollection->AppendUrl(u"http://www.example.org/collection/page%1.html"_s.arg(i));
    myVictim = std::make_unique<VmURLSharing>(nullptr, nullptr,
                                              VmTransferSettings{.port = 0, .spans = {.idleMs = kIdleMs}});
    myHost = std::make_unique<VmTestSharingHost>(myVictim.get());
    myHost->local = myCollection.get();
    myWorkplaceHost = std::make_unique<VmTestWorkplaceHost>();
    myServices = std::make_unique<VmLinkedServices>();
    myVictim->JoinGroup();
    QVERIFY2(myVictim->IsInGroup(), qPrintable(myLog.join(u"; "_s)));
    myVictim->SetNewSharingState(true);
    QVERIFY(myVictim->IsSharing());
    myPort = myVictim->ListeningPort();
    // The first message box of a run sets up fonts and styles; that time is not the peers' doing.
    BoxReader user(0);
    VmShowMessageBox(u"A first box"_s);
}

void TestSharingHostile::cleanupTestCase() {
    VmCloseSharingWindows();
    myServices.reset();
    myWorkplaceHost.reset();
    myHost.reset();
    myVictim.reset();
    VmSystemLog::ReplaceSink(myPreviousSink);
}

bool TestSharingHostile::Beside(const std::function<void()>& work, int milliseconds) {
    std::atomic<bool> done{false};
    std::thread peer([&] {
        pthread_setname_np(pthread_self(), "hostile peer");
        work();
        done = true;
    });
    const bool ended = VmLoopWait::Until([&] { return done.load(); }, milliseconds);
    peer.join();
    return ended;
}

void TestSharingHostile::RestartSharing() {
    myVictim->SetNewSharingState(false);
    myVictim->SetNewSharingState(true);
    myPort = myVictim->ListeningPort();
}

void TestSharingHostile::oversizedUnknownCommandIsCut_data() {
    QTest::addColumn<bool>("overTCP");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QString>("start");
    QTest::newRow("frame of 8 MiB") << true << 6 * 1024 * 1024 << u"Can't process TCP from 127.0.1.2: 7"_s;
    QTest::newRow("group packet of 60 KB") << false << 44'000 << u"Can't process Control from 127.0.1.3: 7"_s;
}

void TestSharingHostile::oversizedUnknownCommandIsCut() {
    QFETCH(bool, overTCP);
    QFETCH(int, bytes);
    QFETCH(QString, start);
    const QByteArray text(bytes, 'x');
    // The peer makes its frame before it connects (an idle connection would be closed), and before the
    // window's time is measured.
    const QByteArray frame = overTCP ? Frame(7, text) : QByteArray();
    BoxReader user(200);
    StallMeter stalls;
    myLog.clear();
    QVERIFY(Beside([&] {
        if (overTCP) {
            const int fd = Dial("127.0.1.2", myPort);
            SendAll(fd, frame);
            ::close(fd);
        } else {
            const int fd = Socket(SOCK_DGRAM, "127.0.1.3");
            SendDatagram(fd, EasyUDPSocket::CreatePacket(7, VmSharingManager::PackBytes(text)));
            ::close(fd);
        }
    }));
    QTRY_COMPARE_WITH_TIMEOUT(user.texts.size(), 1, 20000);
    QTest::qWait(300);
    qInfo("longest stall %.1f ms (wall-clock gap %.1f ms)", stalls.LongestMs(), stalls.LongestGapMs());
    VM_VERIFY_BELOW(stalls.LongestMs(), VmStallWatch::kMostTurnMs);
    // The box and the log show the peer's first 200 characters and say that more came.
    const QString expected = start + QString(VmSharingManager::kNoticeCharacters, u'x') + u"..."_s;
    QCOMPARE(user.texts.first(), expected);
    const QStringList lines = myLog.filter(start);
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().endsWith(expected));
}

void TestSharingHostile::idleConnectionsMakeRoom() {
    // Twenty connections that say nothing, four from each of five addresses, and a fifth from one of them.
    const QList<QByteArray> sources = Sources(2, 5);
    PeerSockets idle;
    PeerSockets extra;
    myLog.clear();
    QVERIFY(Beside([&] {
        for (const QByteArray& source : sources) {
            for (int i = 0; i < VmSharingManager::kMaxConnectionsPerAddress; ++i)
                idle.fds.append(Dial(source, myPort));
        }
        extra.fds.append(Dial(sources.first(), myPort));
    }));
    QVERIFY(idle.AllOpened() && extra.AllOpened());
    QTRY_VERIFY(ClosedByPeer(extra.fds.first()));
    // A real request from another host is answered all the same: an idle connection makes room. The room is
    // what counts here, not the answer's size: it asks for a collection of 1,000 URLs.
    VmUrlManager collection(true);
    FillSmallCollection(collection);
    QByteArray urls;
    QByteArray categories;
    QVERIFY(collection.SaveToData(urls, categories));
    myHost->local = &collection;
    const auto sharedAgain = qScopeGuard([this] { myHost->local = myCollection.get(); });
    VmURLSharing asker(std::make_unique<VmFakeDatagramPort>(u"127.0.0.1"_s), nullptr,
                       VmTransferSettings{.port = myPort});
    VmTextsHeard heard(&asker, u"127.0.0.1"_s);
    asker.AddForwarder(u"kAction_URLDataAvailable"_s, &heard);
    asker.ClientConnectTo(u"127.0.0.1"_s);
    VmLoopWait::WhileWorking([&] { return heard.count == 1; }, kQuietMs);
    QCOMPARE(heard.count, 1);
    QCOMPARE(heard.urls.size(), urls.size());
    QCOMPARE(heard.categories, categories);
    QCOMPARE(myLog.filter(u"closed to make room"_s).size(), 1);
    // The rest are closed once they have waited the idle time.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(idle.fds.cbegin(), idle.fds.cend(), ClosedByPeer), 5 * kIdleMs);
}

void TestSharingHostile::nonReadingRequestersHoldLittle() {
    VmStallPasses passes;
    for (int pass = 0; passes.More(); ++pass) {
        RestartSharing();
        QTest::qWait(100);
        const double before = SettledResidentMB();
        double peak = before;
        StallMeter stalls([&peak] { peak = std::max(peak, ResidentMB()); });
        // Twenty peers ask for the 100,000-URL collection and never read a byte of it.
        PeerSockets requesters;
        QVERIFY(Beside([&] {
            for (const QByteArray& source : Sources(3, 5, pass)) {
                for (int i = 0; i < VmSharingManager::kMaxConnectionsPerAddress; ++i) {
                    const int fd = Dial(source, myPort);
                    SendAll(fd, "100@0=");
                    requesters.fds.append(fd);
                }
            }
        }));
        QVERIFY(requesters.AllOpened());
        QVERIFY(VmLoopWait::WhileWorking(
            [&] {
                return std::all_of(requesters.fds.cbegin(), requesters.fds.cend(),
                                   [](int fd) { return Waiting(fd) > 0; });
            },
            kQuietMs));
        VmLoopWait::For(200);
        const double held = SettledResidentMB() - before;
        qInfo(
            "20 non-reading requesters: resident +%.1f MB (peak +%.1f MB), longest stall %.1f ms (wall-clock "
            "gap %.1f ms)",
            held, peak - before, stalls.LongestMs(), stalls.LongestGapMs());
        VM_VERIFY_BELOW(held, 100);
        passes.Take(stalls);
        // A peer that does not read is closed once it has held its answer the idle time.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(requesters.fds.cbegin(), requesters.fds.cend(), ClosedByPeer),
                                 5 * kIdleMs);
    }
    VM_VERIFY_SHORT_TURNS_HELD(passes);
}

void TestSharingHostile::unfinishedFramesAreBounded() {
    // Twenty frames, each left one byte short of the largest a frame may be, sent side by side.
    const qint64 length = VmFrameReader::kMaxPayload;
    const QByteArray head = "102@" + QByteArray::number(length) + '=';
    const QByteArray slice(1024 * 1024, 'A');
    qint64 mostHeld = 0;
    const double before = SettledResidentMB();
    double peak = before;
    StallMeter stalls([&] {
        mostHeld = std::max(mostHeld, myVictim->HeldBytes());
        peak = std::max(peak, ResidentMB());
    });
    PeerSockets peers;
    QVERIFY(Beside([&] {
        for (const QByteArray& source : Sources(4, 5)) {
            for (int i = 0; i < VmSharingManager::kMaxConnectionsPerAddress; ++i) {
                const int fd = Dial(source, myPort);
                SendAll(fd, head);
                peers.fds.append(fd);
            }
        }
        QList<qint64> sent(peers.fds.size(), 0);
        for (bool any = true; any;) {
            any = false;
            for (qsizetype i = 0; i < peers.fds.size(); ++i) {
                const qint64 size = std::min<qint64>(slice.size(), length - 1 - sent[i]);
                if (size <= 0 || sent[i] < 0)
                    continue;
                sent[i] = SendAll(peers.fds[i], slice.constData(), size) ? sent[i] + size : -1;
                any = true;
            }
        }
    }));
    QVERIFY(peers.AllOpened());
    VmLoopWait::For(100);
    qInfo("20 unfinished frames of 64 MiB: at most %.1f MB held, resident +%.1f MB at the peak",
          double(mostHeld) / 1048576.0, peak - before);
    QVERIFY(mostHeld <= VmSharingManager::kMaxHeldBytes);
    VM_VERIFY_BELOW(peak - before, 256);
    // What is left is let go when its connections have waited the idle time.
    QTRY_COMPARE_WITH_TIMEOUT(myVictim->HeldBytes(), qint64(0), 5 * kIdleMs);
}

void TestSharingHostile::slowReadersMakeRoom() {
    // A sharing host of its own, sharing the same collection, that holds the floor of an answer's pace
    // (64 KiB/s, far below any real network) over a few seconds where the program holds it over half a
    // minute, and whose connections wait the program's idle time for a byte.
    constexpr int kPaceWindowMs = 4'000;
    VmURLSharing sharer(std::make_unique<VmFakeDatagramPort>(u"127.0.0.1"_s), nullptr,
                        VmTransferSettings{.port = 0, .spans = {.paceWindowMs = kPaceWindowMs}});
    sharer.JoinGroup();
    sharer.SetNewSharingState(true);
    QVERIFY(sharer.IsSharing());
    const quint16 port = sharer.ListeningPort();
    // The answer is built when it is first asked for: once, before the readers come, so that their answers
    // go out as soon as they ask.
    PeerSockets first;
    QVERIFY(Beside([&] {
        first.fds.append(Dial("127.0.10.1", port));
        SendAll(first.fds.first(), "100@0=");
    }));
    QVERIFY(first.AllOpened());
    QVERIFY(VmLoopWait::WhileWorking([&] { return Waiting(first.fds.first()) > 0; }, kQuietMs));
    ::close(first.fds.takeFirst());
    // Its place is free once the program has seen it closed, not before: readers that came first would find
    // every place taken, and the last of them would be refused.
    QTRY_VERIFY(sharer.findChildren<VmTCPSocket*>().isEmpty());
    // Twenty connections, four from each of five addresses, ask for the 100,000-URL collection (an answer of
    // about 44 MB) through receive buffers of 32 KiB, take nothing of it for half a window and then 24 KiB
    // every half second: 48 KiB/s each, about 1 MB/s for all of them. A connection the program closes is made
    // again at once. They read often enough never to be idle.
    constexpr int kReceiveBuffer = 32 * 1024;
    constexpr int kFirstReadMs = kPaceWindowMs / 2;
    constexpr int kReadEveryMs = 500;
    constexpr int kReadBytes = 24 * 1024;
    constexpr int kAskAfterMs = kPaceWindowMs * 3 / 2;
    struct Reader {
        QByteArray source;
        int fd = -1;
        qint64 firstClosedMs = -1;
    };
    QList<Reader> readers;
    for (const QByteArray& source : Sources(10, 5)) {
        for (int i = 0; i < VmSharingManager::kMaxConnectionsPerAddress; ++i)
            readers.append({source});
    }
    std::atomic<bool> stop{false};
    std::atomic<qint64> taken{0};
    QElapsedTimer clock;
    clock.start();
    std::thread peers([&] {
        pthread_setname_np(pthread_self(), "slow readers");
        const auto dial = [port](Reader& reader) {
            reader.fd = Dial(reader.source, port, kReceiveBuffer);
            if (reader.fd >= 0 && !SendAll(reader.fd, "100@0=")) {
                ::close(reader.fd);
                reader.fd = -1;
            }
        };
        for (Reader& reader : readers)
            dial(reader);
        QByteArray buffer(kReadBytes, Qt::Uninitialized);
        for (qint64 nextRead = kFirstReadMs; !stop;) {
            const bool reading = clock.elapsed() >= nextRead;
            if (reading)
                nextRead += kReadEveryMs;
            for (Reader& reader : readers) {
                bool closed = reader.fd < 0 || ClosedByPeer(reader.fd);
                for (qint64 wanted = reading ? kReadBytes : 0; !closed && wanted > 0;) {
                    const ssize_t got = ::recv(reader.fd, buffer.data(), size_t(wanted), MSG_DONTWAIT);
                    if (got <= 0) {
                        closed = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
                        break;
                    }
                    wanted -= got;
                    taken += got;
                }
                if (!closed)
                    continue;
                if (reader.fd >= 0) {
                    ::close(reader.fd);
                    if (reader.firstClosedMs < 0)
                        reader.firstClosedMs = clock.elapsed();
                }
                dial(reader);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        for (const Reader& reader : std::as_const(readers)) {
            if (reader.fd >= 0)
                ::close(reader.fd);
        }
    });
    auto stopPeers = qScopeGuard([&] {
        stop = true;
        peers.join();
    });
    VmLoopWait::For(kAskAfterMs);
    const double readMBps = double(taken) / 1e6 / (double(clock.elapsed()) / 1000.0);
    // A real request from a sixth address, while the readers keep at it.
    VmURLSharing asker(std::make_unique<VmFakeDatagramPort>(u"127.0.0.1"_s), nullptr,
                       VmTransferSettings{.port = port});
    VmTextsHeard heard(&asker, u"127.0.0.1"_s);
    asker.AddForwarder(u"kAction_URLDataAvailable"_s, &heard);
    QElapsedTimer asked;
    asked.start();
    asker.ClientConnectTo(u"127.0.0.1"_s);
    VmLoopWait::WhileWorking([&] { return heard.count == 1; }, kQuietMs);
    const qint64 answeredMs = asked.elapsed();
    stopPeers.dismiss();
    stop = true;
    peers.join();
    QCOMPARE(heard.count, 1);
    QByteArray urls;
    QByteArray categories;
    QVERIFY(myCollection->SaveToData(urls, categories));
    QCOMPARE(heard.urls.size(), urls.size());
    QCOMPARE(heard.categories, categories);
    // The readers closed before the request came: by the floor, since nobody else asked.
    int closedForPace = 0;
    qint64 firstClosed = -1;
    qint64 lastClosed = -1;
    for (const Reader& reader : std::as_const(readers)) {
        if (reader.firstClosedMs < 0 || reader.firstClosedMs >= kAskAfterMs)
            continue;
        ++closedForPace;
        firstClosed = firstClosed < 0 ? reader.firstClosedMs : std::min(firstClosed, reader.firstClosedMs);
        lastClosed = std::max(lastClosed, reader.firstClosedMs);
    }
    qInfo("20 slow readers (%.2f MB/s together): %d closed for their pace %.1f to %.1f s after they asked; a "
          "request from a sixth address answered whole in %.1f s",
          readMBps, closedForPace, double(firstClosed) / 1000.0, double(lastClosed) / 1000.0,
          double(answeredMs) / 1000.0);
    VM_VERIFY_BELOW(answeredMs, 20'000);
    // While every place is taken the floor holds: readers were closed for their pace once the pace window had
    // shown it, never before. Each closing frees a place, and the floor waits for the places to be wanted
    // again (here at once, as the reader comes back), so they go one after another.
    QVERIFY(closedForPace > 0);
    for (const Reader& reader : std::as_const(readers)) {
        QVERIFY2(reader.firstClosedMs < 0 || reader.firstClosedMs >= kPaceWindowMs,
                 qPrintable(QString::number(reader.firstClosedMs)));
    }
}

void TestSharingHostile::floodSparesAnswersUnderWay() {
    // While fifty addresses open some 700 connections a second, thirty requests ask, one after the other, for
    // a collection of 1,000 URLs (an answer of about 445 KB) and take it at 3 MB/s.
    constexpr int kFloodAddresses = 50;
    constexpr int kFloodPerSecond = 700;
    constexpr int kRequests = 30;
    VmUrlManager collection(true);
    FillSmallCollection(collection);
    QByteArray urls;
    QByteArray categories;
    QVERIFY(collection.SaveToData(urls, categories));
    const QByteArray answer = VmShareAnswer::MakeFrames(urls, categories);
    myHost->local = &collection;
    const auto sharedAgain = qScopeGuard([this] { myHost->local = myCollection.get(); });
    std::atomic<bool> stop{false};
    std::atomic<qint64> opened{0};
    QElapsedTimer clock;
    clock.start();
    std::thread flood([&] {
        pthread_setname_np(pthread_self(), "connection flood");
        const QList<QByteArray> sources = Sources(11, kFloodAddresses);
        QList<int> open;
        for (qint64 n = 0; !stop; ++n) {
            const int fd = Dial(sources.at(n % kFloodAddresses), myPort);
            if (fd >= 0) {
                open.append(fd);
                ++opened;
            }
            // What the program has closed is let go here as well.
            if (n % 64 == 0) {
                open.removeIf([](int peer) {
                    const bool closed = ClosedByPeer(peer);
                    if (closed)
                        ::close(peer);
                    return closed;
                });
            }
            const qint64 due = (n + 1) * 1000 / kFloodPerSecond;
            if (const qint64 early = due - clock.elapsed(); early > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(early));
        }
        for (const int fd : std::as_const(open))
            ::close(fd);
    });
    auto stopFlood = qScopeGuard([&] {
        stop = true;
        flood.join();
    });
    struct Outcome {
        qsizetype got = 0;
        bool whole = false;
        bool reset = false;
    };
    QList<Outcome> outcomes(kRequests);
    QVERIFY(Beside(
        [&] {
            char chunk[16 * 1024];
            for (Outcome& outcome : outcomes) {
                const int fd = Dial("127.0.12.2", myPort);
                if (fd < 0 || !SendAll(fd, "100@0=")) {
                    if (fd >= 0)
                        ::close(fd);
                    continue;
                }
                QByteArray got;
                while (got.size() < answer.size()) {
                    pollfd watched{fd, POLLIN, 0};
                    if (::poll(&watched, 1, 10'000) != 1)
                        break;
                    const ssize_t size = ::recv(
                        fd, chunk, size_t(std::min<qsizetype>(sizeof chunk, answer.size() - got.size())), 0);
                    if (size <= 0) {
                        outcome.reset = size < 0 && errno == ECONNRESET;
                        break;
                    }
                    got.append(chunk, size);
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                // Whatever the program does with the connection after the answer, it does not reset it.
                pollfd after{fd, POLLIN, 0};
                char more = 0;
                if (!outcome.reset && ::poll(&after, 1, 20) == 1 && ::recv(fd, &more, 1, MSG_DONTWAIT) < 0)
                    outcome.reset = errno == ECONNRESET;
                ::close(fd);
                outcome.got = got.size();
                outcome.whole = got == answer;
            }
        },
        180'000));
    stopFlood.dismiss();
    stop = true;
    flood.join();
    const double seconds = double(clock.elapsed()) / 1000.0;
    qsizetype fewest = answer.size();
    qsizetype whole = 0;
    for (const Outcome& outcome : std::as_const(outcomes)) {
        fewest = std::min(fewest, outcome.got);
        whole += outcome.whole && !outcome.reset;
    }
    qInfo("%lld connections in %.1f s (%.0f a second) from %d addresses: %lld of %d answers whole, the "
          "shortest "
          "%lld of %lld bytes",
          qint64(opened), seconds, double(opened) / seconds, kFloodAddresses, qint64(whole), kRequests,
          qint64(fewest), qint64(answer.size()));
    // How fast the flood comes depends on how fast the program takes connections, on a busy machine less
    // than the rate asked for; ten newcomers for each place keep every place under pressure all the same.
    QVERIFY2(opened >= 10 * VmSharingManager::kMaxConnections, "the flood did not come");
    for (qsizetype i = 0; i < outcomes.size(); ++i) {
        QVERIFY2(outcomes.at(i).whole && !outcomes.at(i).reset,
                 qPrintable(u"request %1: %2 of %3 bytes%4"_s.arg(i + 1)
                                .arg(outcomes.at(i).got)
                                .arg(answer.size())
                                .arg(outcomes.at(i).reset ? u", then a reset"_s : QString())));
    }
}

void TestSharingHostile::memberFloodKeepsMemoryFlat() {
    // Where the figures mean what they say, a million packets; elsewhere the same code takes a tenth of them.
    constexpr int kPackets = kFiguresHeld ? 1'000'000 : 100'000;
    Taken taken;
    QMetaObject::Connection counting = connect(myVictim->GetAutoDiscovery(), &AutoDiscovery::MemberJoined,
                                               this, [&taken](const QString& sender) {
                                                   if (sender == u"127.0.5.2"_s)
                                                       taken.Add();
                                               });
    const QByteArray joined = EasyUDPSocket::CreatePacket(AutoDiscovery::kGroup_MemberJoined, {});
    QTest::qWait(50);
    const double before = SettledResidentMB();
    QVERIFY(Beside([&] {
        SendPackets(
            "127.0.5.2", kPackets, 4000, 2, [&](int) { return joined; }, taken);
    }));
    QTRY_VERIFY_WITH_TIMEOUT(taken.Count() >= kPackets, 10000);
    disconnect(counting);
    const double grown = SettledResidentMB() - before;
    qInfo("%d member-joined packets: resident +%.1f MB", kPackets, grown);
    VM_VERIFY_BELOW(grown, 10);
    QVERIFY(myVictim->GetAutoDiscovery()->GetMemberList().size() <= AutoDiscovery::kMaxMembers);
    QVERIFY(myVictim->GetMemberIPs().size() <= VmSharingManager::kMaxMembers);
}

void TestSharingHostile::shareFloodCostsLittle_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("nameLength");
    QTest::addColumn<int>("perDatagram");
    // The window's time for the flood of short names, in milliseconds; long names are about memory.
    QTest::addColumn<double>("windowGoalMs");
    QTest::newRow("20,000 names") << 20'000 << 8 << 200 << 1000.0;
    QTest::newRow("2,000 names of 45,000 characters") << 2'000 << 45'000 << 1 << 0.0;
}

void TestSharingHostile::shareFloodCostsLittle() {
    QFETCH(int, count);
    QFETCH(int, nameLength);
    QFETCH(int, perDatagram);
    QFETCH(double, windowGoalMs);
    // A flood that is only about memory sends fewer names where its figure is not held: still twice as many
    // as the list keeps.
    if (!kFiguresHeld && windowGoalMs <= 0)
        count = 2 * VmSharingManager::kMaxShares;
    SharesWindow* window = SharesWindow::Instance();
    auto* list = window->findChild<QTreeWidget*>(u"MembersListBox"_s);
    Taken taken;
    QMetaObject::Connection counting = connect(myVictim->GetAutoDiscovery(), &EasyUDPSocket::ReceivedMessage,
                                               this, [&taken](const QString& sender) {
                                                   if (sender == u"127.0.6.2"_s)
                                                       taken.Add();
                                               });
    const auto name = [nameLength](int i) -> QString {
        const QString number = QString::number(i);
        return number + QString(std::max<qsizetype>(0, nameLength - number.size()), u'n');
    };
    // The packets are made before the clock starts: they are the peer's work.
    QList<QByteArray> packets;
    for (int i = 0; i < count; ++i)
        packets.append(Packet(VmSharingManager::kControl_ShareAnnounce, name(i)));
    QTest::qWait(50);
    const double before = SettledResidentMB();
    const double cpuBefore = VmStallWatch::ThreadCpuMs();
    QVERIFY(Beside([&] {
        SendPackets(
            "127.0.6.2", count, perDatagram, perDatagram > 1 ? 4 : 3, [&](int i) { return packets.at(i); },
            taken);
    }));
    QTRY_VERIFY_WITH_TIMEOUT(taken.Count() >= count, 10000);
    const double windowMs = VmStallWatch::ThreadCpuMs() - cpuBefore;
    disconnect(counting);
    const double grown = SettledResidentMB() - before;
    packets.clear();
    qInfo("%d share announcements: %.0f ms of the window's thread, resident +%.1f MB", count, windowMs,
          grown);
    if (windowGoalMs > 0)
        VM_VERIFY_BELOW(windowMs, windowGoalMs);
    VM_VERIFY_BELOW(grown, 10);
    // The newest shares are listed, each name cut to its first 255 characters.
    const QString last = u"127.0.6.2/"_s + name(count - 1).left(VmSharingManager::kMaxShareName);
    QTRY_COMPARE(list->topLevelItem(list->topLevelItemCount() - 1)->text(0), last);
    QCOMPARE(list->topLevelItemCount(), VmSharingManager::kMaxShares);
    QCOMPARE(myVictim->GetSharingList().size(), VmSharingManager::kMaxShares);
    QCOMPARE(myVictim->GetSharingList().last(), last);
    window->close();
}

void TestSharingHostile::unaskedTextsChangeNoWindow() {
    // A remote window shows what its peer sent when asked; a pushed pair, unasked, changes nothing.
    auto* window = new WorkplaceWindow(nullptr, u"127.0.7.2"_s);
    window->show();
    window->Event_Open();
    VmSharingLinks::AddForwarder(window);
    VmTextsHeard heard;
    myVictim->AddForwarder(u"kAction_URLDataAvailable"_s, &heard);
    VmUrlManager pushed(true);
    pushed.AppendUrl(u"http://pushed.example/"_s);
    QByteArray urls;
    QByteArray categories;
    QVERIFY(pushed.SaveToData(urls, categories));
    const QByteArray frames = Frame(102, urls) + Frame(101, categories);
    PeerSockets pusher;
    QVERIFY(Beside([&] {
        pusher.fds.append(Dial("127.0.7.2", myPort));
        SendAll(pusher.fds.first(), frames);
    }));
    QVERIFY(pusher.AllOpened());
    QTRY_VERIFY(ClosedByPeer(pusher.fds.first()));
    QTest::qWait(50);
    QCOMPARE(heard.count, 0);
    QCOMPARE(window->GetURLManager()->GetNrOfURLs(), -1);
    myVictim->RemoveForwarder(u"kAction_URLDataAvailable"_s, &heard);
    delete window;
}

void TestSharingHostile::onlyTheAskedTextsAreTaken() {
    // A peer that is asked answers with its URLs twice, the second time another collection: the window
    // shows the first, which came with the request.
    VmUrlManager first(true);
    first.AppendUrl(u"http://first.example/"_s);
    VmUrlManager second(true);
    second.AppendUrl(u"http://second.example/a"_s);
    second.AppendUrl(u"http://second.example/b"_s);
    QByteArray urls;
    QByteArray categories;
    QByteArray otherURLs;
    QVERIFY(first.SaveToData(urls, categories));
    QVERIFY(second.SaveToData(otherURLs, categories));
    const int listener = Socket(SOCK_STREAM, "127.0.7.3");
    QVERIFY(listener >= 0 && ::listen(listener, 1) == 0);
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &size);
    // The program that asks knows the peer's transfer port as the one it listens on.
    VmURLSharing asker(std::make_unique<VmFakeDatagramPort>(u"127.0.0.1"_s), nullptr,
                       VmTransferSettings{.port = ntohs(bound.sin_port)});
    myHost->manager = &asker;
    const auto victimAgain = qScopeGuard([this] { myHost->manager = myVictim.get(); });
    auto* window = new WorkplaceWindow(nullptr, u"127.0.7.3"_s);
    window->show();
    window->Event_Open();
    VmSharingLinks::AddForwarder(window);
    asker.ClientConnectTo(u"127.0.7.3"_s);
    const QByteArray answer = Frame(102, urls) + Frame(102, otherURLs) + Frame(101, categories);
    QVERIFY(Beside([&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        char request[6];
        ::recv(fd, request, sizeof request, MSG_WAITALL);
        SendAll(fd, answer);
        ::close(fd);
    }));
    ::close(listener);
    QTRY_COMPARE(window->GetURLManager()->GetNrOfURLs(), first.GetNrOfURLs());
    QCOMPARE(window->GetURLManager()->GetUrlUsingIndex(first.GetNrOfURLs())->GetProperty(u"1"_s),
             u"http://first.example/"_s);
    QVERIFY(!window->findChild<QLabel*>(u"RemoteStatusText"_s)->isVisible());
    delete window;
}

void TestSharingHostile::noticeFloodShowsOneBoxPerPeer_data() {
    QTest::addColumn<bool>("overTCP");
    QTest::addColumn<QString>("peer");
    QTest::newRow("10,000 group packets") << false << u"127.0.8.2"_s;
    QTest::newRow("4 MiB of tiny frames") << true << u"127.0.8.3"_s;
}

void TestSharingHostile::noticeFloodShowsOneBoxPerPeer() {
    QFETCH(bool, overTCP);
    QFETCH(QString, peer);
    // Unknown commands as fast as they go while a user closes each box after 200 ms.
    const QByteArray frames = overTCP ? QByteArray("7@0=").repeated(1024 * 1024) : QByteArray();
    BoxReader user(200);
    StallMeter stalls;
    myLog.clear();
    QElapsedTimer logged;
    logged.start();
    Taken taken;
    QMetaObject::Connection counting = connect(myVictim->GetAutoDiscovery(), &EasyUDPSocket::ReceivedMessage,
                                               this, [&taken, peer](const QString& sender) {
                                                   if (sender == peer)
                                                       taken.Add();
                                               });
    const QByteArray source = peer.toLatin1();
    QVERIFY(Beside([&] {
        if (overTCP) {
            const int fd = Dial(source, myPort);
            SendAll(fd, frames);
            ::close(fd);
        } else {
            SendPackets(
                source, 10'000, 1, 50, [](int i) { return Packet(3, QString::number(i)); }, taken);
        }
    }));
    QTRY_VERIFY(!user.texts.filter(peer).isEmpty());
    QTest::qWait(300);
    disconnect(counting);
    qInfo("longest stall %.1f ms (wall-clock gap %.1f ms), %lld boxes, %lld log lines", stalls.LongestMs(),
          stalls.LongestGapMs(), qint64(user.texts.size()), qint64(myLog.size()));
    QCOMPARE(user.texts.filter(peer).size(), 1);
    // The log has no line a packet: each kind of line goes through a throttle of its own, kLines in each of
    // its minutes and, as the next one opens, a line that counts those left out. The program lives for the
    // whole class, so the minute the flood begins in may have been opened by an earlier case and end within
    // the flood: a flood shorter than a minute meets two of them.
    const QString overThrottles = OverThrottles(myLog, 2 + logged.elapsed() / VmLogThrottle::kWindowMs);
    QVERIFY2(overThrottles.isEmpty(), qPrintable(overThrottles));
    VM_VERIFY_BELOW(stalls.LongestMs(), VmStallWatch::kMostTurnMs);
}

void TestSharingHostile::chatFloodKeepsTheWindowResponsive() {
    constexpr int kLines = 10'000;
    ChatWindow* window = ChatWindow::Instance();
    auto* list = window->findChild<QTreeWidget*>(u"MessagesListBox"_s);
    const QString filler(80, u'z');
    VmStallPasses passes;
    for (int pass = 0; passes.More(); ++pass) {
        // The chat window shows each line the group delivers; the lines it holds tell how far the flood came.
        const auto line = [&](int i) -> QString {
            return u"pass %1 line %2 "_s.arg(pass).arg(i) + filler;
        };
        Taken taken;
        StallMeter stalls;
        QMetaObject::Connection counting =
            connect(myVictim->GetAutoDiscovery(), &EasyUDPSocket::ReceivedMessage, this,
                    [&taken](const QString& sender) {
                        if (sender == u"127.0.9.2"_s)
                            taken.Add();
                    });
        QVERIFY(Beside([&] {
            SendPackets(
                "127.0.9.2", kLines, 25, 8,
                [&](int i) { return Packet(VmSharingManager::kControl_ChatText, line(i)); }, taken);
        }));
        disconnect(counting);
        QTRY_COMPARE_WITH_TIMEOUT(list->topLevelItem(list->topLevelItemCount() - 1)->text(1),
                                  line(kLines - 1), 10000);
        qInfo("10,000 chat lines: longest stall %.1f ms (wall-clock gap %.1f ms)", stalls.LongestMs(),
              stalls.LongestGapMs());
        QCOMPARE(list->topLevelItemCount(), ChatWindow::kMaxMessages);
        passes.Take(stalls);
    }
    VM_VERIFY_SHORT_TURNS_HELD(passes);
    window->close();
}

namespace {

// A chat line as long as a datagram lets a peer make it, of words as a pasted text has them.
QString LongChatLine(int number) {
    constexpr qsizetype kCharacters = 45'000;
    QString line = u"long line "_s + QString::number(number) + u':';
    line.reserve(kCharacters + 16);
    for (int word = 0; line.size() < kCharacters; ++word)
        line += u" word"_s + QString::number(word);
    line.truncate(kCharacters);
    return line;
}

} // namespace

void TestSharingHostile::longChatLinesKeepTheWindowResponsive() {
    constexpr int kRows = ChatWindow::kMaxMessages;
    constexpr int kLongRows = 12;
    constexpr int kArriving = 10;
    const QByteArray source = "127.0.20.2";
    ChatWindow* window = ChatWindow::Instance();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto* list = window->findChild<QTreeWidget*>(u"MessagesListBox"_s);
    const auto line = [&](int i) {
        return i >= kRows - kLongRows ? LongChatLine(i) : u"short line "_s + QString::number(i);
    };
    // The peer's packets are made before the clock starts: they are the peer's work.
    QList<QByteArray> packets;
    for (int i = 0; i < kRows + kArriving; ++i)
        packets.append(Packet(VmSharingManager::kControl_ChatText, line(i)));
    const auto newest = [list] {
        return list->topLevelItemCount() > 0 ? list->topLevelItem(list->topLevelItemCount() - 1)->text(1)
                                             : QString();
    };
    const auto newestInSight = [list] {
        QTreeWidgetItem* last = list->topLevelItem(list->topLevelItemCount() - 1);
        return list->viewport()->rect().intersects(list->visualItemRect(last));
    };
    // The conversation so far: a thousand rows, the newest twelve of them long.
    Taken taken;
    QMetaObject::Connection counting = connect(myVictim->GetAutoDiscovery(), &EasyUDPSocket::ReceivedMessage,
                                               this, [&taken, source](const QString& sender) {
                                                   if (sender == QLatin1String(source))
                                                       taken.Add();
                                               });
    QVERIFY(Beside([&] {
        SendPackets(
            source, kRows, 1, 2, [&](int i) { return packets.at(i); }, taken);
    }));
    disconnect(counting);
    QTRY_VERIFY_WITH_TIMEOUT(newest().startsWith(u"long line "_s + QString::number(kRows - 1) + u':'), 20000);
    QCOMPARE(list->topLevelItemCount(), kRows);
    // The user follows the conversation at its newest rows.
    list->scrollToBottom();
    QTest::qWait(200);
    QVERIFY(newestInSight());
    // Ten more long lines, each once the last is shown and drawn: the same work ten times, each arrival a
    // pass of its own (VmStallPasses), so that what the host of a virtual machine takes from one of them does
    // not count as the program's.
    VmStallPasses passes;
    const int fd = Socket(SOCK_DGRAM, source);
    const auto closeSocket = qScopeGuard([fd] { ::close(fd); });
    for (int i = kRows; i < kRows + kArriving; ++i) {
        StallMeter stalls;
        QVERIFY(SendDatagram(fd, packets.at(i)));
        QTRY_VERIFY_WITH_TIMEOUT(newest().startsWith(u"long line "_s + QString::number(i) + u':'), 10000);
        // The line is drawn too.
        QTest::qWait(200);
        qInfo("a line of 45,000 characters on 1,000 rows, 12 of them long: longest stall %.1f ms (wall-clock "
              "gap "
              "%.1f ms)",
              stalls.LongestMs(), stalls.LongestGapMs());
        passes.Take(stalls);
    }
    VM_VERIFY_SHORT_TURNS_HELD(passes);
    QVERIFY(newestInSight());
    QCOMPARE(list->topLevelItemCount(), kRows);
    window->close();
}

VORL_TEST_MAIN(TestSharingHostile)
#include "TestSharingHostile.moc"
