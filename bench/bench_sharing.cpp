// Local-network sharing at scale.
//
// (1) A shared collection of 10,000 and 100,000 URLs asked for, sent and loaded into a remote collection
// window by two headless nodes in two network namespaces joined by a veth pair (needs root and iproute2),
// timed by the asking node from opening the remote window to the window holding the collection, with the
// CPU time of both nodes. Twice: with the answer built for the request (the sharer's collection changed just
// before), and with the answer already built (the same collection asked for again).
// Floor: the same bytes copied over a plain TCP connection between the same two namespaces (one thread in
// each, the receiver reading into memory it holds ready), plus the fastest reader of the same texts the
// program has, the collection documents' record reader, loading them into a collection.
//
// (2) 100 MB of random datagrams from 1,000 senders fed to the group socket, against a floor that only copies
// each datagram and reads its length; the resident memory the socket adds is printed with it.
#include "model/VmUrlManager.h"
#include "sharing/EasyUDPSocket.h"
#include "sharing/VmShareAnswer.h"
#include "support/VmFakeDatagramPort.h"
#include "support/VmNetNamespaces.h"
#include "support/VmShareNode.h"

#include "VmBenchTiming.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QtEndian>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <thread>

namespace {

constexpr int kWait = 60'000; // ms a node may take to start, find its peer or deliver
constexpr int kSenders = 1'000;
constexpr int kDatagramBytes = 1'000;
constexpr int kDatagrams = 100'000; // 100 MB
// The transfers and their floors each run this often; each reports its fastest run, wall and CPU of that run.
constexpr int kRuns = 5;
constexpr double kRatioGoal = 3.0;
constexpr quint16 kPlainPort = 8766;

long RssKiB() {
    std::ifstream status("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    status >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The floor's copy: a sender thread in host 1's namespace writes the bytes over a plain TCP connection to a
// receiver thread in host 0's, which reads them into memory held ready. Timed from the connection's start to
// the last byte read; the CPU time is the process's, both threads.
VmBench::Timing PlainCopy(const VmNetNamespaces& net, const QByteArray& bytes) {
    QByteArray received(bytes.size(), Qt::Uninitialized);
    std::atomic<int> listening{-1};
    std::atomic<bool> failed{false};
    std::thread receiver([&] {
        if (!net.Enter(0)) {
            failed = true;
            listening = 0;
            return;
        }
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(kPlainPort);
        if (::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(server, 1) != 0) {
            failed = true;
            listening = 0;
            return;
        }
        listening = 1;
        const int fd = ::accept(server, nullptr, nullptr);
        qsizetype got = 0;
        while (got < received.size()) {
            const ssize_t n = ::recv(fd, received.data() + got, size_t(received.size() - got), 0);
            if (n <= 0) {
                failed = true;
                break;
            }
            got += n;
        }
        ::close(fd);
        ::close(server);
    });
    while (listening < 0)
        std::this_thread::yield();
    VmBench::Timing timing{};
    if (!failed) {
        timing = VmBench::TimeOf([&] {
            std::thread sender([&] {
                if (!net.Enter(1)) {
                    failed = true;
                    return;
                }
                const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in to{};
                to.sin_family = AF_INET;
                to.sin_port = htons(kPlainPort);
                inet_pton(AF_INET, VmNetNamespaces::Address(0).toLatin1().constData(), &to.sin_addr);
                if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
                    failed = true;
                    ::close(fd);
                    return;
                }
                for (qsizetype sent = 0; sent < bytes.size();) {
                    const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), 0);
                    if (n <= 0) {
                        failed = true;
                        break;
                    }
                    sent += n;
                }
                ::close(fd);
            });
            sender.join();
            receiver.join();
        });
    } else {
        receiver.join();
    }
    if (failed || received != bytes)
        return {-1, -1};
    return timing;
}

// One collection size: the program against its floor.
bool Transfer(VmNetNamespaces& net, int count) {
    const std::unique_ptr<VmUrlManager> collection = VmShareNode::Collection(count);
    QByteArray urls;
    QByteArray categories;
    collection->SaveToData(urls, categories);
    const QByteArray frames = VmShareAnswer::MakeFrames(urls, categories);

    VmShareNode asker(net.Prefix(0), {}, QStringLiteral(VORL_SHARE_NODE));
    VmShareNode sharer(net.Prefix(1), {QStringLiteral("--urls"), QString::number(count)},
                       QStringLiteral(VORL_SHARE_NODE));
    if (asker.WaitFor(QStringLiteral("ready"), kWait).isEmpty() ||
        sharer.WaitFor(QStringLiteral("ready"), kWait).isEmpty()) {
        std::printf("transfer across namespaces: FAILED, the nodes did not start\n");
        return false;
    }
    asker.Send(QStringLiteral("join"));
    sharer.Send(QStringLiteral("join"));
    sharer.Send(QStringLiteral("share on"));
    asker.WaitFor(QStringLiteral("shares ") + VmNetNamespaces::Address(1), kWait);
    // Each run opens a new remote window for the sharer; `changed` first changes the sharer's collection, so
    // that its answer is built for the request.
    const auto run = [&](bool changed, VmBench::Timing& best) {
        if (changed)
            sharer.Send(QStringLiteral("touch"));
        const double cpuBefore = asker.Cpu() + sharer.Cpu();
        asker.Send(QStringLiteral("request ") + VmNetNamespaces::Address(1));
        const QString line = asker.WaitFor(QStringLiteral("collection "), kWait);
        if (line.isEmpty() || line.section(u' ', 2, 2).toInt() != collection->GetNrOfURLs() + 1)
            return false;
        const double ms = line.section(u' ', 3, 3).toDouble();
        const double cpu = asker.Cpu() + sharer.Cpu() - cpuBefore;
        if (ms < best.wallMs)
            best = {ms, cpu};
        return true;
    };
    // The floor's parts and the program take turns, so that a machine busy with something else for a while
    // weighs on both alike; each reports its fastest run.
    VmBench::Timing copy{1e300, 0};
    VmBench::Timing read{1e300, 0};
    VmBench::Timing built{1e300, 0};
    VmBench::Timing ready{1e300, 0};
    for (int i = 0; i < kRuns; ++i) {
        const VmBench::Timing copied = PlainCopy(net, frames);
        if (copied.wallMs < 0) {
            std::printf("plain copy between the namespaces: FAILED\n");
            return false;
        }
        if (copied.wallMs < copy.wallMs)
            copy = copied;
        const VmBench::Timing loaded = VmBench::TimeOf([&] {
            VmUrlManager reader;
            reader.LoadFromData(urls, categories);
        });
        if (loaded.wallMs < read.wallMs)
            read = loaded;
        if (!run(true, built) || !run(false, ready)) {
            std::printf("transfer across namespaces: FAILED, no collection arrived\n");
            return false;
        }
    }
    const VmBench::Timing floor{copy.wallMs + read.wallMs, copy.cpuMs + read.cpuMs};
    // The last window holds what was shared, the sharer's last change included.
    collection->GetUrlUsingIndex(0)->SetProperty(QStringLiteral("3"), QString::number(kRuns));
    asker.Send(QStringLiteral("content ") + VmNetNamespaces::Address(1));
    const bool whole =
        asker.WaitFor(QStringLiteral("content "), kWait).endsWith(VmShareNode::Digest(*collection));

    // The lines of one size follow a line that names it, as every benchmark's do.
    std::printf("\n== %d links\n", count);
    VmBench::Report("shared collection, answer built", built, floor);
    VmBench::Report("shared collection, answer ready", ready, floor);
    std::printf(
        "  floor: plain TCP copy of the %.1f MB of frames %.1f ms (cpu %.1f) + document reader %.1f ms "
        "(cpu %.1f); %s\n",
        double(frames.size()) / 1e6, copy.wallMs, copy.cpuMs, read.wallMs, read.cpuMs,
        whole ? "the window holds the collection shared"
              : "the window's collection DIFFERS from the one shared");
    std::printf("  ratio goal %.0f in wall time: answer built %s, answer ready %s\n", kRatioGoal,
                built.wallMs <= kRatioGoal * floor.wallMs ? "met" : "MISSED",
                ready.wallMs <= kRatioGoal * floor.wallMs ? "met" : "MISSED");
    return whole;
}

void Transfers(const std::vector<int>& sizes) {
    VmNetNamespaces net;
    if (!net.IsReady()) {
        std::printf("transfer across namespaces: SKIPPED, %s\n", qPrintable(net.Error()));
        return;
    }
    for (const int count : sizes) {
        if (!Transfer(net, count))
            return;
    }
}

void Flood() {
    QRandomGenerator random(2026);
    QByteArray datagram(kDatagramBytes, Qt::Uninitialized);
    const auto fill = [&random, &datagram](int index) {
        random.fillRange(reinterpret_cast<quint32*>(datagram.data()), kDatagramBytes / 4);
        // Every other datagram declares a plausible packet that never completes.
        if (index % 2 == 0) {
            datagram[0] = 0;
            datagram[1] = 0;
        }
    };
    const auto sender = [](int index) {
        return QStringLiteral("10.%1.%2.%3").arg(index % kSenders / 250).arg(index % 250).arg(index % 7);
    };

    // The floor: the same datagrams made, copied and their length read.
    qint64 lengths = 0;
    const VmBench::Timing floor = VmBench::TimeOf([&] {
        QByteArray copy;
        for (int i = 0; i < kDatagrams; ++i) {
            fill(i);
            const QString from = sender(i);
            copy = datagram;
            lengths += qFromBigEndian<qint32>(copy.constData()) + from.size();
        }
    });

    auto* port = new VmFakeDatagramPort;
    EasyUDPSocket socket{std::unique_ptr<VmDatagramPort>(port)};
    qint64 delivered = 0;
    QObject::connect(&socket, &EasyUDPSocket::ReceivedMessage, [&delivered] { ++delivered; });
    const long rssBefore = RssKiB();
    long rssPeak = rssBefore;
    const VmBench::Timing flood = VmBench::TimeOf([&] {
        for (int i = 0; i < kDatagrams; ++i) {
            fill(i);
            port->Queue(sender(i), datagram);
            if (i % 1000 == 999) {
                while (port->HasPendingDatagrams())
                    Q_EMIT port->DataAvailable();
                rssPeak = std::max(rssPeak, RssKiB());
            }
        }
    });
    VmBench::Report("100 MB of garbage datagrams, 1,000 senders", flood, floor);
    std::printf("  RSS growth %.1f MB (goal under 20 MB: %s); "
                "%lld packets passed, %d senders and %lld bytes held at the end (%lld)\n",
                (rssPeak - rssBefore) / 1024.0, rssPeak - rssBefore < 20 * 1024 ? "met" : "MISSED", delivered,
                socket.HeldSenders(), qint64(socket.HeldBytes()), lengths % 10);
}

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Flood();
    Transfers(VmBench::SizesFromArguments(argc, argv, {10'000, 100'000}));
    return 0;
}
