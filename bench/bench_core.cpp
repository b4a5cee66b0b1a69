// Core services at collection scale: 100,000 file URLs made and read back, and a log of 100,000 entries
// recorded and listed. Each timing is printed in wall and CPU time beside its floor, the same work in its
// plainest form on the same items, measured in the same run:
// - making a file URL: the file asked whether it is a folder, then "file://", the start-up volume's name and
//   each name of the absolute path percent-encoded, a colon inside a name written "%2F" as the program's
//   URLs keep it, and a closing "/" for a folder;
// - reading one back: the prefix dropped, the volume name checked against the start-up volume's, each name
//   percent-decoded with "%2F" back to a colon, the names joined into a path and made a file reference;
// - recording a log entry: a record of severity, text, source and creation time (as seconds text) made and
//   appended to a list;
// - listing the log: a bare list view (rows of one height) over a model that answers the entries' texts,
//   reset to all of them and painted.

#include "core/VmLogManager.h"
#include "core/VmLogWindow.h"
#include "core/VmTools.h"
#include "platform/VmVolumes.h"

#include "VmBenchTiming.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QTreeView>
#include <QUrl>

#include <cstdio>
#include <memory>

namespace {

constexpr int kItems = 100'000;

struct PlainEntry {
    int severity;
    QString text;
    QString source;
    QString created;
};

class PlainLog final : public QAbstractTableModel {
public:
    void Reset(QList<std::shared_ptr<PlainEntry>> entries) {
        beginResetModel();
        myEntries = std::move(entries);
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(myEntries.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole)
            return {};
        const PlainEntry& entry = *myEntries.at(index.row());
        return index.column() == 0 ? entry.created : index.column() == 1 ? entry.source : entry.text;
    }

private:
    QList<std::shared_ptr<PlainEntry>> myEntries;
};

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QStringList paths;
    paths.reserve(kItems);
    for (int i = 0; i < kItems; ++i)
        paths.append(u"/home/kim/Pictures/holiday " + QString::number(i / 100) + u"/photo " +
                     QString::number(i) + u".jpg");

    QStringList urls;
    const VmBench::Timing toURL =
        VmBench::Best([&] { urls = {}; },
                      [&] {
                          for (const QString& path : std::as_const(paths))
                              urls.append(VmTools::FolderItemToURL(QFileInfo(path)));
                      },
                      3);
    QStringList plainURLs;
    const QString volume = VmVolumes::Source().StartupVolumeName();
    const QString encodedVolume = QString::fromLatin1(QUrl::toPercentEncoding(volume));
    const VmBench::Timing toURLFloor = VmBench::Best(
        [&] { plainURLs = {}; },
        [&] {
            for (const QString& path : std::as_const(paths)) {
                const QFileInfo file(path);
                const bool folder = file.isDir();
                QString url = u"file://" + encodedVolume;
                for (QStringView name : QStringView(file.absoluteFilePath()).split(u'/', Qt::SkipEmptyParts))
                    url += u'/' + QString::fromLatin1(QUrl::toPercentEncoding(name.toString(), ":"))
                                      .replace(u':', QStringLiteral("%2F"));
                if (folder)
                    url += u'/';
                plainURLs.append(url);
            }
        },
        3);
    VmBench::Report("FolderItemToURL x 100,000", toURL, toURLFloor);
    if (plainURLs != urls)
        std::printf("warning: the floor made other URLs, e.g. %s for %s\n", qPrintable(plainURLs.value(0)),
                    qPrintable(urls.value(0)));

    int found = 0;
    const VmBench::Timing toFile =
        VmBench::Best([&] { found = 0; },
                      [&] {
                          for (const QString& url : std::as_const(urls))
                              found += VmTools::URLToFolderItem(url).has_value() ? 1 : 0;
                      },
                      3);
    int plainFound = 0;
    const VmBench::Timing toFileFloor = VmBench::Best(
        [&] { plainFound = 0; },
        [&] {
            for (const QString& url : std::as_const(plainURLs)) {
                const QList<QStringView> names = QStringView(url).mid(7).split(u'/', Qt::SkipEmptyParts);
                if (names.isEmpty() || QUrl::fromPercentEncoding(names.first().toUtf8()) != volume)
                    continue;
                QString path;
                for (qsizetype i = 1; i < names.size(); ++i)
                    path +=
                        u'/' + QUrl::fromPercentEncoding(names[i].toUtf8())
                                   .replace(QStringLiteral("%2F"), QStringLiteral(":"), Qt::CaseInsensitive);
                const QFileInfo file(path);
                plainFound += file.filePath().isEmpty() ? 0 : 1;
            }
        },
        3);
    VmBench::Report("URLToFolderItem x 100,000", toFile, toFileFloor);
    if (found != kItems || plainFound != kItems)
        std::printf("warning: %d (floor %d) of %d URLs did not come back\n", kItems - found,
                    kItems - plainFound, kItems);

    VmLogManager log;
    log.SetEnabled(true);
    VmLogManager::Replace(&log);
    const VmBench::Timing logging = VmBench::Best([&] { log.ReInit(); },
                                                  [&] {
                                                      for (const QString& path : std::as_const(paths))
                                                          log.AddLogMessage(path);
                                                  },
                                                  3);
    QList<std::shared_ptr<PlainEntry>> plainEntries;
    const VmBench::Timing loggingFloor = VmBench::Best(
        [&] { plainEntries = {}; },
        [&] {
            for (const QString& path : std::as_const(paths))
                plainEntries.append(std::make_shared<PlainEntry>(PlainEntry{
                    1, path, QStringLiteral("Local"),
                    QString::number(QDateTime::currentDateTimeUtc().toMSecsSinceEpoch() / 1000.0, 'f', 3)}));
        },
        3);
    VmBench::Report("AddLogMessage x 100,000", logging, loggingFloor);

    VmLogWindow* window = VmLogWindow::Instance();
    window->show();
    auto* list = window->findChild<QTreeView*>();
    const VmBench::Timing refresh = VmBench::Best([] {},
                                                  [&] {
                                                      log.AddLogMessage(QStringLiteral("one more"));
                                                      window->Timer1_Action();
                                                      window->repaint();
                                                  },
                                                  3);
    PlainLog plainLog;
    QTreeView plainView;
    plainView.setUniformRowHeights(true);
    plainView.setModel(&plainLog);
    plainView.resize(list ? list->size() : window->size());
    plainView.show();
    const VmBench::Timing refreshFloor = VmBench::Best([] {},
                                                       [&] {
                                                           plainLog.Reset(plainEntries);
                                                           plainView.repaint();
                                                       },
                                                       3);
    VmBench::Report("log window refresh of 100,000 entries", refresh, refreshFloor);
    delete window;
    VmLogManager::Replace(nullptr);
    return 0;
}
