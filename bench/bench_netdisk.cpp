// The network disk at collection scale against a local Apache WebDAV server, at 1,000, 10,000, 100,000 and
// 1,000,000 links (or the counts given as arguments): saving and opening a collection through the disk
// windows, and listing a disk folder of 1,000 documents. Each timing is printed in wall and CPU time beside
// its floor, measured in the same run; CPU time counts this process and the programs it ran and waited for
// (curl), not the server. The floors do the same work in its plainest form on the same collection:
// - saving: the plain save of bench_model (the records' texts written as the same XML, both members deflated
//   at the same level into the same ZIP container in a file that replaces the old one), then `curl -T` of
//   that document to the same folder;
// - opening: `curl -o` of the document the window saved, then the plain load of bench_model (both members
//   inflated and parsed in place, per record its texts made strings with the address and keywords folded);
// - listing: `curl` asking for the same listing (PROPFIND of depth 1).
// The windows do more on top, which the ratio shows: the mount's check of the account, the move of the upload
// into place and the check of its size, the listing after a save, the copy beside its target and its move.
// Goals: saving and opening within 1.5 times their floor; listing 1,000 documents under a second.
#include "core/VmSettingsAccess.h"
#include "model/VmUrlManager.h"
#include "netdisk/LoadFromIDiskWindow.h"
#include "netdisk/SaveToIDiskWindow.h"
#include "netdisk/VmNetDiskHost.h"
#include "support/VmApacheDav.h"
#include "support/VmDiskListing.h"
#include "support/VmDiskPasswordAnswerer.h"
#include "support/VmMemorySettings.h"

#include "VmBenchPlainLoad.h"
#include "VmBenchPlainSave.h"
#include "VmBenchTiming.h"

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <functional>

using VmBench::Timing;

namespace {

constexpr int kDocuments = 1'000;

class BenchHost final : public VmNetDiskHost {
public:
    std::optional<quint64> WriteLocalCollection(const QFileInfo& file) override {
        const quint64 stamp = store->ChangeStamp();
        return store->SaveToFile(file, false) ? std::optional<quint64>(stamp) : std::nullopt;
    }
    void MarkLocalCollectionSaved(quint64 stamp) override { store->MarkSavedIfUnchanged(stamp); }
    std::optional<quint64> PrepareToReplaceCollection() override { return store->ChangeStamp(); }
    bool ReplaceCollection(std::unique_ptr<VmUrlManager> read, quint64) override {
        store = std::move(read);
        ++replacements;
        return true;
    }

    std::unique_ptr<VmUrlManager> store = std::make_unique<VmUrlManager>(false);
    int replacements = 0;
};

// CPU milliseconds of this process and of the children it waited for (curl).
double CpuMsWithChildren() {
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        total += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                 double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    }
    return total;
}

// The fastest of a few runs by wall time, with its CPU time; `setUp` runs outside the clock.
Timing Best(const std::function<void()>& setUp, const std::function<void()>& work, int runs) {
    Timing best{1e300, 0};
    for (int run = 0; run < runs; ++run) {
        setUp();
        const double cpu = CpuMsWithChildren();
        const double wall = VmBench::MillisecondsOf(work);
        if (wall < best.wallMs) {
            best = {wall, CpuMsWithChildren() - cpu};
        }
    }
    return best;
}

bool Curl(const QStringList& arguments) {
    QProcess curl;
    curl.start(QStringLiteral("curl"),
               QStringList{QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-u"),
                           VmApacheDav::User() + u':' + VmApacheDav::Password()} +
                   arguments);
    return curl.waitForFinished(300000) && curl.exitCode() == 0;
}

// Runs one operation of a disk window and waits on the event loop until it has ended.
void RunOperation(VmNetDiskWindow* window, const std::function<void()>& start) {
    QEventLoop loop;
    bool ended = false;
    QObject::connect(window, &VmNetDiskWindow::OperationEnded, &loop, [&] {
        ended = true;
        loop.quit();
    });
    start();
    if (!ended && window->IsOperationRunning()) {
        loop.exec();
    }
}

void Connect(VmNetDiskWindow* window) {
    RunOperation(window,
                 [window] { window->findChild<QAbstractButton*>(QStringLiteral("ReloadButton"))->click(); });
}

struct Disk {
    VmApacheDav& server;
    QString folderPath;
    QString folderURL;
};

bool RunAt(int links, const Disk& disk, BenchHost& host) {
    const int runs = links >= 1'000'000 ? 2 : 3;
    std::printf("\n== %d links\n", links);
    host.store = std::make_unique<VmUrlManager>(false);
    for (int i = 0; i < links; ++i) {
        host.store->AppendUrl(
            QStringLiteral("https://www.example.org/section%1/page%2.html").arg(i % 97).arg(i));
    }
    QTemporaryDir local;
    const QString name = QStringLiteral("Bench%1").arg(links);

    // Saving: the window's whole save, against the plain save of the same collection and its upload.
    auto* save = new SaveToIDiskWindow;
    save->show();
    Connect(save);
    save->findChild<QLineEdit*>(QStringLiteral("SaveAsNameField"))->setText(name);
    const Timing saveTime = Best([&] { host.store->SetDirty(); },
                                 [&] { RunOperation(save, [save] { save->DoSaveToIDisk(); }); }, runs);
    const bool saved = !host.store->IsDirty();
    const QString plainFile = local.filePath(QStringLiteral("plain.tvr"));
    const Timing saveFloor =
        Best([] {},
             [&] {
                 VmBench::PlainSave(*host.store, plainFile);
                 Curl({QStringLiteral("-T"), plainFile, disk.folderURL + QStringLiteral("plain.tvr")});
             },
             runs);
    VmBench::Report("save to the disk", saveTime, saveFloor, 1.5 * saveFloor.wallMs);

    // Opening: the window's whole open of the saved document, against its download and the plain load.
    auto* open = new LoadFromIDiskWindow;
    open->show();
    Connect(open);
    const qsizetype row = VmDiskListing::Names(open).indexOf(name + QStringLiteral(".tvr"));
    if (row < 0 || !saved) {
        std::fprintf(stderr, "bench_netdisk: the saved document is not on the disk\n");
        return false;
    }
    VmDiskListing::ClickRow(open, int(row));
    const int replacements = host.replacements;
    const Timing openTime =
        Best([] {}, [&] { RunOperation(open, [open] { open->DoLoadFromDisk(); }); }, runs);
    const bool opened = host.replacements == replacements + runs && host.store->GetNrOfURLs() == links - 1;
    const QString fetched = local.filePath(QStringLiteral("fetched.tvr"));
    std::vector<VmBench::PlainLink> plainLinks;
    const Timing openFloor =
        Best([&] { plainLinks = {}; },
             [&] {
                 Curl({QStringLiteral("-o"), fetched, disk.folderURL + name + QStringLiteral(".tvr")});
                 plainLinks = VmBench::PlainLoad(fetched);
             },
             runs);
    VmBench::Report("open from the disk", openTime, openFloor, 1.5 * openFloor.wallMs);
    std::printf("    (document %.1f MB; opened %d links, the floor %zu)\n",
                double(QFileInfo(fetched).size()) / 1e6, host.store->GetNrOfURLs() + 1, plainLinks.size());
    delete save;
    delete open;
    return opened && plainLinks.size() == size_t(links);
}

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    VmApacheDav server;
    if (!server.Start()) {
        std::fprintf(stderr, "bench_netdisk: %s\n", qPrintable(server.Error()));
        return 1;
    }
    const QString folderPath = VmApacheDav::User() + QStringLiteral("/Vorl");
    server.MakeFolder(folderPath);
    const Disk disk{server, folderPath, server.BaseURL() + folderPath + u'/'};
    VmMemorySettings settings;
    settings.SetText(QStringLiteral("Tovrin_iDiskType"), QStringLiteral("1"));
    settings.SetText(QStringLiteral("Tovrin_iDiskNameDefault"), VmApacheDav::User());
    settings.SetText(QString::fromLatin1(VmWebDAV::kMacNewsDiskURLKey),
                     server.BaseURL() + QStringLiteral("{account}/"));
    BenchHost host;
    VmNetDiskHost::Replace(&host);
    VmDiskPasswordAnswerer passwords(VmApacheDav::Password());
    for (const int links : VmBench::SizesFromArguments(argc, argv, {1'000, 10'000, 100'000, 1'000'000})) {
        if (!RunAt(links, disk, host)) {
            return 1;
        }
    }

    // Listing a folder of 1,000 documents: mount, list, fill the list, unmount.
    std::printf("\n== a folder of %d documents\n", kDocuments);
    for (int i = 0; i < kDocuments; ++i) {
        server.WriteFile(folderPath + QStringLiteral("/Collection %1, copy.tvr").arg(i), "x");
    }
    QTemporaryDir local;
    auto* open = new LoadFromIDiskWindow;
    open->show();
    Connect(open);
    const Timing listTime = Best([] {}, [&] { Connect(open); }, 3);
    const Timing listFloor =
        Best([] {},
             [&] {
                 Curl({QStringLiteral("-X"), QStringLiteral("PROPFIND"), QStringLiteral("-H"),
                       QStringLiteral("Depth: 1"), QStringLiteral("-o"),
                       local.filePath(QStringLiteral("listing.xml")), disk.folderURL});
             },
             3);
    VmBench::Report("list a folder of 1,000 documents", listTime, listFloor, 1000);
    const bool listed = VmDiskListing::Count(open) >= kDocuments;
    delete open;
    return listed ? 0 : 1;
}
