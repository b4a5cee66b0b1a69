// Downloads at collection scale: 100,000 URLs queued with the downloader, its list refreshed with all of
// them waiting, and a Multiload series of 100,000 expanded. Each timing is printed with its ratio to a floor
// of plain string work on the same number of items, measured in the same run.
#include "core/VmSettingsAccess.h"
#include "downloads/DownloaderWindow.h"
#include "downloads/VmDownloadHost.h"
#include "downloads/VmDownloadManager.h"
#include "downloads/VmMultiloadPattern.h"

#include "VmBenchTiming.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

constexpr int kItems = 100'000;

class MemorySettings final : public VmSettingsAccess {
public:
    QString GetText(const QString& key) override {
        return myValues.value(key, QStringLiteral("- not found - "));
    }
    void SetText(const QString& key, const QString& value) override { myValues.insert(key, value); }

private:
    QHash<QString, QString> myValues;
};

class BenchHost final : public VmDownloadHost {
public:
    VmDownloadManager* GetDownloadManager() override { return &manager; }
    VmDownloadManager manager;
};

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    MemorySettings settings;
    VmSettingsAccess::Replace(&settings);
    settings.SetText(QStringLiteral("Tovrin_LocalFolder"), folder.path());
    BenchHost host;
    VmDownloadHost::Replace(&host);

    QStringList urls;
    const double floorMs = VmBench::MillisecondsOf([&urls] {
        urls.reserve(kItems);
        for (int i = 0; i < kItems; ++i) {
            urls.append(QStringLiteral("http://127.0.0.1:9/file") + QString::number(i) +
                        QStringLiteral(".bin"));
        }
    });
    std::printf("%-40s %9.1f ms\n", "floor: 100,000 URL texts", floorMs);

    auto* window = new DownloaderWindow;
    VmBench::ReportRatio("queue 100,000 URLs", VmBench::MillisecondsOf([&] { window->AppendURL(urls); }),
                         floorMs);
    VmBench::ReportRatio("refresh with 100,000 waiting",
                         VmBench::MillisecondsOf([&] { window->UpdateDownloadView(); }), floorMs);

    int count = 0;
    VmBench::ReportRatio("expand a series of 100,000", VmBench::MillisecondsOf([&count] {
                             VmMultiloadPattern::EvalMatchURL(QStringLiteral("http://h/r%2d%3d.pdf"),
                                                              [&count](const QString&) {
                                                                  ++count;
                                                                  return true;
                                                              });
                         }),
                         floorMs);
    host.manager.StopAllDownloads();
    delete window;
    VmDownloadHost::Replace(nullptr);
    VmSettingsAccess::Replace(nullptr);
    return count == kItems ? 0 : 1;
}
