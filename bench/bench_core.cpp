// Core services at collection scale: 100,000 file URLs made and read back, and a log of 100,000 entries
// recorded and listed. Each timing is printed with its ratio to a floor of plain string work on the same
// number of items, measured in the same run.
#include "core/VmLogManager.h"
#include "core/VmLogWindow.h"
#include "core/VmTools.h"

#include "VmBenchTiming.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTreeView>
#include <QUrl>

#include <cstdio>
#include <functional>

namespace {

constexpr int kItems = 100'000;

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QStringList paths;
    paths.reserve(kItems);
    for (int i = 0; i < kItems; ++i)
        paths.append(u"/home/kim/Pictures/holiday " + QString::number(i / 100) + u"/photo " +
                     QString::number(i) + u".jpg");

    QList<QByteArray> encoded;
    encoded.reserve(kItems);
    const double floorMs = VmBench::MillisecondsOf([&] {
        for (const QString& path : std::as_const(paths))
            encoded.append(QUrl::toPercentEncoding(path, "/"));
    });
    std::printf("%-40s %9.1f ms\n", "floor: percent-encode 100,000 paths", floorMs);

    QStringList urls;
    urls.reserve(kItems);
    VmBench::ReportRatio("FolderItemToURL x 100,000", VmBench::MillisecondsOf([&] {
                             for (const QString& path : std::as_const(paths))
                                 urls.append(VmTools::FolderItemToURL(QFileInfo(path)));
                         }),
                         floorMs);

    int found = 0;
    VmBench::ReportRatio("URLToFolderItem x 100,000", VmBench::MillisecondsOf([&] {
                             for (const QString& url : std::as_const(urls))
                                 found += VmTools::URLToFolderItem(url).has_value() ? 1 : 0;
                         }),
                         floorMs);
    if (found != kItems)
        std::printf("warning: %d of %d URLs did not come back\n", found, kItems);

    VmLogManager log;
    log.SetEnabled(true);
    VmLogManager::Replace(&log);
    VmBench::ReportRatio("AddLogMessage x 100,000", VmBench::MillisecondsOf([&] {
                             for (const QString& path : std::as_const(paths))
                                 log.AddLogMessage(path);
                         }),
                         floorMs);

    VmLogWindow* window = VmLogWindow::Instance();
    window->show();
    VmBench::ReportRatio("log window refresh of 100,000 entries", VmBench::MillisecondsOf([&] {
                             log.AddLogMessage(QStringLiteral("one more"));
                             window->Timer1_Action();
                             QApplication::processEvents();
                         }),
                         floorMs);
    delete window;
    VmLogManager::Replace(nullptr);
    return 0;
}
