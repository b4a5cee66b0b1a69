// Downloads at collection scale: 100,000 URLs queued with the downloader, its list refreshed with all of
// them waiting, and a Multiload series of 100,000 expanded. Each timing is printed in wall and CPU time
// beside its floor, the same work in its plainest form on the same items, measured in the same run:
// - queueing: per text a link record and a job holding it, the target folder and a state, appended to a list;
// - refreshing the shown window: a bare list view (rows of one height) over a model that answers the waiting
//   addresses, reset to all of them and painted;
// - expanding "http://h/r%2d%3d.pdf": two counting loops building the same zero-padded texts, each handed on.
#include "core/VmSettingsAccess.h"
#include "downloads/DownloaderWindow.h"
#include "downloads/VmDownloadHost.h"
#include "downloads/VmDownloadManager.h"
#include "downloads/VmMultiloadPattern.h"

#include "VmBenchTiming.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QTemporaryDir>
#include <QTreeView>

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

struct PlainJob {
    VmURLPtr url;
    QString folder;
    int state = 0;
};

class PlainRows final : public QAbstractListModel {
public:
    void Reset(const QList<PlainJob>& jobs) {
        beginResetModel();
        myJobs = jobs;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(myJobs.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        return role == Qt::DisplayRole
                   ? QVariant(myJobs.at(index.row()).url->GetProperty(QStringLiteral("1")))
                   : QVariant();
    }

private:
    QList<PlainJob> myJobs;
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
    urls.reserve(kItems);
    for (int i = 0; i < kItems; ++i)
        urls.append(QStringLiteral("http://127.0.0.1:9/file") + QString::number(i) + QStringLiteral(".bin"));

    auto* window = new DownloaderWindow;
    window->show();
    const VmBench::Timing queueing = VmBench::TimeOf([&] { window->AppendURL(urls); });
    QList<PlainJob> plainJobs;
    const VmBench::Timing queueFloor = VmBench::TimeOf([&] {
        for (const QString& text : std::as_const(urls))
            plainJobs.append({std::make_shared<VmURL>(text), folder.path(), 0});
    });
    VmBench::Report("queue 100,000 URLs", queueing, queueFloor);

    const VmBench::Timing refresh = VmBench::Best([] {},
                                                  [&] {
                                                      window->UpdateDownloadView();
                                                      window->repaint();
                                                  },
                                                  3);
    PlainRows plainRows;
    QTreeView plainView;
    plainView.setUniformRowHeights(true);
    plainView.setModel(&plainRows);
    plainView.resize(window->size());
    plainView.show();
    const VmBench::Timing refreshFloor = VmBench::Best([] {},
                                                       [&] {
                                                           plainRows.Reset(plainJobs);
                                                           plainView.repaint();
                                                       },
                                                       3);
    VmBench::Report("refresh of the shown window, 100,000 waiting", refresh, refreshFloor);

    int count = 0;
    const VmBench::Timing expanding = VmBench::TimeOf([&count] {
        VmMultiloadPattern::EvalMatchURL(QStringLiteral("http://h/r%2d%3d.pdf"), [&count](const QString&) {
            ++count;
            return true;
        });
    });
    int plainCount = 0;
    const auto sink = [&plainCount](const QString& text) {
        plainCount += text.isEmpty() ? 0 : 1;
        return true;
    };
    const VmBench::Timing expandFloor = VmBench::TimeOf([&] {
        for (int first = 0; first < 100; ++first) {
            for (int second = 0; second < 1000; ++second) {
                if (!sink(QStringLiteral("http://h/r") + QString::number(first).rightJustified(2, u'0') +
                          QString::number(second).rightJustified(3, u'0') + QStringLiteral(".pdf")))
                    return;
            }
        }
    });
    VmBench::Report("expand a series of 100,000", expanding, expandFloor);
    host.manager.StopAllDownloads();
    delete window;
    VmDownloadHost::Replace(nullptr);
    VmSettingsAccess::Replace(nullptr);
    return count == kItems ? 0 : 1;
}
