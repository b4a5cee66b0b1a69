// Speed of the collection window's batch commands at 100,000 links, driven offscreen through the real
// window: "Delete Selected" and "Copy to Download Manager" (into a recording downloader) on every row, and
// 10,000 new lines of text dropped on the URL list. Each time is printed with its ratio to a plain
// case-insensitive substring scan over the same 100,000 addresses, measured in the same run.

#include "collection_window/VmURLListModel.h"
#include "collection_window/VmWorkplaceServices.h"
#include "collection_window/WorkplaceWindow.h"
#include "model/VmUrlManager.h"

#include "VmBenchTiming.h"

#include <QApplication>
#include <QMimeData>
#include <QTreeView>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;
using VmBench::Report;

namespace {
constexpr int kLinks = 100000;
constexpr int kDroppedLines = 10000;

// Counts what the downloader would have been handed.
class CountingServices final : public VmWorkplaceServices {
public:
    bool CheckLocalFolder() override { return true; }
    void QueueDownload(const VmURLPtr&) override { ++queued; }
    int queued = 0;
};

QString Address(int i) {
    return u"http://host"_s + QString::number(i % 997) + u".example.com/path/"_s + QString::number(i) +
           u".html"_s;
}

// A shown, opened window on 100,000 links, its first group ("All URLs") listed.
WorkplaceWindow* OpenWindow(const QStringList& addresses) {
    auto store = std::make_unique<VmUrlManager>(false);
    for (const QString& address : addresses)
        store->SafeAppendUrl(std::make_shared<VmURL>(address));
    auto* window = new WorkplaceWindow(std::move(store));
    window->show();
    window->Event_Open();
    return window;
}

void SelectAll(WorkplaceWindow* window) {
    auto* list = window->findChild<QTreeView*>(u"URLListBox"_s);
    const int rows = window->URLModel()->rowCount();
    list->selectionModel()->select(
        QItemSelection(window->URLModel()->index(0, 0), window->URLModel()->index(rows - 1, 2)),
        QItemSelectionModel::ClearAndSelect);
}
} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    CountingServices services;
    VmWorkplaceServices::Replace(&services);

    QStringList addresses;
    addresses.reserve(kLinks);
    for (int i = 0; i < kLinks; ++i)
        addresses.append(Address(i));
    int found = 0;
    const double scanFloor = VmBench::ScanFloor(addresses, found);

    WorkplaceWindow* window = nullptr;
    const auto fresh = [&] {
        delete window;
        window = OpenWindow(addresses);
        SelectAll(window);
    };
    const double deleting = VmBench::Measure(
        fresh, [&] { window->HandleCMAction(u"Delete Selected"_s); }, 3);
    std::printf("%d links left of %d\n", window->GetURLManager()->GetNrOfURLs() + 1, kLinks);
    Report("select all, \"Delete Selected\"", deleting, scanFloor, 1000);

    const double copying = VmBench::Measure(
        [&] {
            fresh();
            services.queued = 0;
        },
        [&] { window->HandleCMAction(u"Copy to Download Manager"_s); }, 3);
    std::printf("%d links queued\n", services.queued);
    Report("select all, \"Copy to Download Manager\"", copying, scanFloor, 1000);

    QStringList lines;
    for (int i = 0; i < kDroppedLines; ++i)
        lines << u"http://dropped.example.com/"_s + QString::number(i);
    QMimeData dropped;
    dropped.setText(lines.join(u'\r'));
    const double dropping = VmBench::Measure(
        [&] {
            delete window;
            window = OpenWindow(addresses);
        },
        [&] { window->HandleDroppedItem(&dropped); }, 3);
    std::printf("%d links after the drop\n", window->GetURLManager()->GetNrOfURLs() + 1);
    Report("10,000 lines dropped on 100,000 links", dropping, scanFloor, 300);

    std::printf("(%d of the floor's addresses contain \"7\")\n", found);
    delete window;
    VmWorkplaceServices::Replace(nullptr);
    return 0;
}
