// Local-network sharing at scale. (1) A 10,000-URL collection asked for, sent and loaded into a remote
// collection window by two headless nodes in two network namespaces (needs root and iproute2), against a
// floor of writing and reading the collection's sharing texts in one process. (2) 100 MB of random datagrams
// from 1,000 senders fed to the group socket, against a floor that only copies each datagram and reads its
// length; the resident memory the socket adds is printed with it.
#include "model/VmUrlManager.h"
#include "sharing/EasyUDPSocket.h"
#include "support/VmFakeDatagramPort.h"
#include "support/VmNetNamespaces.h"
#include "support/VmShareNode.h"

#include "VmBenchTiming.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QtEndian>

#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace {

constexpr int kURLs = 10'000;
constexpr int kWait = 20'000; // ms a node may take to start, find its peer or deliver
constexpr int kSenders = 1'000;
constexpr int kDatagramBytes = 1'000;
constexpr int kDatagrams = 100'000; // 100 MB
// The transfer and its floor each run this often; each reports its fastest run, wall and CPU of that run.
constexpr int kTransferRuns = 5;

long RssKiB() {
    std::ifstream status("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    status >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void Transfer() {
    VmUrlManager collection(true);
    for (int i = 0; i < kURLs; ++i)
        collection.AppendUrl(QStringLiteral("http://www.example.org/collection/page%1.html").arg(i));
    // The floor: the same collection's two texts written and read back into another collection.
    const VmBench::Timing floor = VmBench::Best([] {},
                                                [&collection] {
                                                    QString urls;
                                                    QString categories;
                                                    collection.SaveToString(urls, categories);
                                                    VmUrlManager copy;
                                                    copy.LoadFromString(urls, categories);
                                                },
                                                kTransferRuns);

    VmNetNamespaces net;
    if (!net.IsReady()) {
        std::printf("transfer across namespaces: SKIPPED, %s\n", qPrintable(net.Error()));
        return;
    }
    VmShareNode asker(net.Prefix(0), {}, QStringLiteral(VORL_SHARE_NODE));
    VmShareNode sharer(net.Prefix(1), {QStringLiteral("--urls"), QString::number(kURLs)},
                       QStringLiteral(VORL_SHARE_NODE));
    if (asker.WaitFor(QStringLiteral("ready"), kWait).isEmpty() ||
        sharer.WaitFor(QStringLiteral("ready"), kWait).isEmpty()) {
        std::printf("transfer across namespaces: FAILED, the nodes did not start\n");
        return;
    }
    asker.Send(QStringLiteral("join"));
    sharer.Send(QStringLiteral("join"));
    sharer.Send(QStringLiteral("share on"));
    asker.WaitFor(QStringLiteral("shares 10.77.0.2/Me"), kWait);
    // The asking node times its own request, from opening the remote window to the window showing what
    // arrived; the CPU time is both nodes' over the same run.
    VmBench::Timing best{1e300, 0};
    QString count;
    for (int run = 0; run < kTransferRuns; ++run) {
        const double cpuBefore = asker.Cpu() + sharer.Cpu();
        asker.Send(QStringLiteral("request ") + VmNetNamespaces::Address(1));
        const QString line = asker.WaitFor(QStringLiteral("collection "), kWait);
        if (line.isEmpty()) {
            std::printf("transfer across namespaces: FAILED, no collection arrived\n");
            return;
        }
        const double ms = line.section(u' ', 3, 3).toDouble();
        const double cpu = asker.Cpu() + sharer.Cpu() - cpuBefore;
        count = line.section(u' ', 2, 2);
        if (ms < best.wallMs)
            best = {ms, cpu};
    }
    VmBench::Report("10,000-URL collection to a remote window", best, floor, 2000);
    std::printf("  %s URLs arrived; ratio goal 3 in wall time: %s\n", qPrintable(count),
                best.wallMs <= 3 * floor.wallMs ? "met" : "MISSED");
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
    Transfer();
    return 0;
}
