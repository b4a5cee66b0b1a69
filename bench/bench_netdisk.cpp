// The network disk at collection scale against a local Apache WebDAV server: saving and opening a
// 100,000-URL collection through the disk windows, each against a floor of the same work in its plainest
// form (the local save or load plus `curl -T` or `curl -o` of the same document), and listing a disk folder
// of 1,000 documents against `curl` asking for the same listing. Wall and CPU time (this process and its
// children) are printed with the ratio to the floor measured in the same run.
#include "core/VmSettingsAccess.h"
#include "model/VmUrlManager.h"
#include "netdisk/LoadFromIDiskWindow.h"
#include "netdisk/SaveToIDiskWindow.h"
#include "netdisk/VmNetDiskHost.h"
#include "support/VmApacheDav.h"
#include "support/VmDiskPasswordAnswerer.h"

#include "VmBenchTiming.h"

#include <QApplication>
#include <QEventLoop>
#include <QHash>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <sys/resource.h>

#include <cstdio>
#include <functional>

namespace {

constexpr int kURLs = 100'000;
constexpr int kDocuments = 1'000;
constexpr int kRuns = 3;

class MemorySettings final : public VmSettingsAccess {
public:
    QString GetText(const QString& key) override {
        return myValues.value(key, QStringLiteral("- not found - "));
    }
    void SetText(const QString& key, const QString& value) override { myValues.insert(key, value); }

private:
    QHash<QString, QString> myValues;
};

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

// CPU seconds of this process and of the children it waited for.
double CpuSeconds() {
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        total += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

struct Timing {
    double wallMs = 1e300;
    double cpuMs = 1e300;
};

// The best of a few runs, wall and CPU each.
Timing Measure(const std::function<void()>& work) {
    Timing best;
    for (int run = 0; run < kRuns; ++run) {
        const double cpu = CpuSeconds();
        const double wall = VmBench::MillisecondsOf(work);
        best.wallMs = std::min(best.wallMs, wall);
        best.cpuMs = std::min(best.cpuMs, (CpuSeconds() - cpu) * 1000.0);
    }
    return best;
}

void Report(const char* what, const Timing& timing, const Timing& floor, const char* goal, bool met) {
    std::printf(
        "%-44s wall %8.1f ms  cpu %8.1f ms | floor wall %8.1f ms  cpu %8.1f ms | ratio %5.2f  goal %s %s\n",
        what, timing.wallMs, timing.cpuMs, floor.wallMs, floor.cpuMs,
        floor.wallMs > 0 ? timing.wallMs / floor.wallMs : 0.0, goal, met ? "met" : "MISSED");
}

bool Curl(const QStringList& arguments) {
    QProcess curl;
    curl.start(QStringLiteral("curl"),
               QStringList{QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-u"),
                           VmApacheDav::User() + u':' + VmApacheDav::Password()} +
                   arguments);
    return curl.waitForFinished(120000) && curl.exitCode() == 0;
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
    const QString folderURL = server.BaseURL() + folderPath + u'/';
    MemorySettings settings;
    VmSettingsAccess::Replace(&settings);
    settings.SetText(QStringLiteral("Tovrin_iDiskType"), QStringLiteral("1"));
    settings.SetText(QStringLiteral("Tovrin_iDiskNameDefault"), VmApacheDav::User());
    settings.SetText(QString::fromLatin1(VmWebDAV::kMacNewsDiskURLKey),
                     server.BaseURL() + QStringLiteral("{account}/"));
    BenchHost host;
    VmNetDiskHost::Replace(&host);
    VmDiskPasswordAnswerer passwords(VmApacheDav::Password());
    for (int i = 0; i < kURLs; ++i) {
        host.store->AppendUrl(
            QStringLiteral("https://www.example.org/section%1/page%2.html").arg(i % 97).arg(i));
    }
    QTemporaryDir local;

    // Saving: the local save and an upload of that file, against the window's whole save.
    const QString floorFile = local.filePath(QStringLiteral("floor.tvr"));
    const Timing saveFloor = Measure([&] {
        host.store->SaveToFile(QFileInfo(floorFile), false);
        Curl({QStringLiteral("-T"), floorFile, folderURL + QStringLiteral("floor.tvr")});
    });
    auto* save = new SaveToIDiskWindow;
    save->show();
    Connect(save); // asks for the password once; the run keeps it
    save->findChild<QLineEdit*>(QStringLiteral("SaveAsNameField"))->setText(QStringLiteral("Bench"));
    const Timing saveTime = Measure([&] {
        host.store->SetDirty();
        RunOperation(save, [save] { save->DoSaveToIDisk(); });
    });
    Report("save 100,000 URLs to the disk", saveTime, saveFloor, "<= 1.5 x floor",
           saveTime.wallMs <= 1.5 * saveFloor.wallMs);

    // Opening: a download of the document and the local load, against the window's whole open.
    const QString fetched = local.filePath(QStringLiteral("fetched.tvr"));
    // The floor reads into a store that already holds the collection, as the open does.
    VmUrlManager read(false);
    read.LoadFromFile(QFileInfo(floorFile));
    const Timing openFloor = Measure([&] {
        Curl({QStringLiteral("-o"), fetched, folderURL + QStringLiteral("Bench.tvr")});
        read.LoadFromFile(QFileInfo(fetched));
    });
    auto* open = new LoadFromIDiskWindow;
    open->show();
    Connect(open);
    auto* list = open->findChild<QTreeWidget*>(QStringLiteral("IDiskListBox"));
    const QList<QTreeWidgetItem*> rows = list->findItems(QStringLiteral("Bench.tvr"), Qt::MatchExactly);
    if (rows.isEmpty()) {
        std::fprintf(stderr, "bench_netdisk: the saved document is not listed\n");
        return 1;
    }
    list->setCurrentItem(rows.constFirst());
    const Timing openTime = Measure([&] { RunOperation(open, [open] { open->DoLoadFromDisk(); }); });
    Report("open 100,000 URLs from the disk", openTime, openFloor, "<= 1.5 x floor",
           openTime.wallMs <= 1.5 * openFloor.wallMs && host.replacements == kRuns &&
               host.store->GetNrOfURLs() == kURLs - 1);

    // Listing a folder of 1,000 documents: mount, list, fill the list, unmount.
    for (int i = 0; i < kDocuments; ++i) {
        server.WriteFile(folderPath + QStringLiteral("/Collection %1, copy.tvr").arg(i), "x");
    }
    const Timing listFloor = Measure([&] {
        Curl({QStringLiteral("-X"), QStringLiteral("PROPFIND"), QStringLiteral("-H"),
              QStringLiteral("Depth: 1"), QStringLiteral("-o"), local.filePath(QStringLiteral("listing.xml")),
              folderURL});
    });
    const Timing listTime = Measure([&] { Connect(open); });
    Report("list a folder of 1,000 documents", listTime, listFloor, "< 1000 ms",
           listTime.wallMs < 1000 && list->topLevelItemCount() >= kDocuments);
    delete save;
    delete open;
    return 0;
}
