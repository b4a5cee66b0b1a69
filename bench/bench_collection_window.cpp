// Speed of the collection window at 100,000 links with the seventeen default Smart Groups, driven offscreen
// through its real controls: a keystroke in the search field, a Smart Group change, a full refresh and
// select-all. Each time is printed with its ratio to a plain case-insensitive substring scan over the same
// 100,000 addresses, measured in the same run; memory is the growth over an empty window.

#include "collection_window/VmCategoryListModel.h"
#include "collection_window/VmURLListModel.h"
#include "collection_window/WorkplaceWindow.h"
#include "model/VmUrlManager.h"

#include "VmBenchTiming.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeView>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;
using VmBench::Report;

namespace {
constexpr int kLinks = 100000;

double ResidentMegabytes() {
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096.0 / (1024.0 * 1024.0) : 0;
}

QString Address(int i) {
    static const QString kinds[] = {u".html"_s, u".jpg"_s, u".dmg"_s, u".rss"_s,
                                    u"/"_s,     u".mov"_s, u".pdf"_s};
    return u"http://host"_s + QString::number(i % 997) + u".example.com/path/"_s + QString::number(i) +
           kinds[i % 7];
}
} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);

    auto* empty = new WorkplaceWindow(std::make_unique<VmUrlManager>(true));
    empty->show();
    empty->Event_Open();
    QCoreApplication::processEvents();
    const double emptyMb = ResidentMegabytes();

    QStringList addresses;
    addresses.reserve(kLinks);
    for (int i = 0; i < kLinks; ++i)
        addresses.append(Address(i));
    const double addressesMb = ResidentMegabytes() - emptyMb;
    auto store = std::make_unique<VmUrlManager>(true);
    for (const QString& address : std::as_const(addresses))
        store->SafeAppendUrl(std::make_shared<VmURL>(address, u"Title of "_s + address, u"tag, other"_s));
    const int groups = store->GetNrOfCategories() + 1;
    auto* window = new WorkplaceWindow(std::move(store));
    window->show();
    window->activateWindow();
    window->Event_Open();
    QCoreApplication::processEvents();
    const double fullMb = ResidentMegabytes() - addressesMb;
    std::printf("%d links, %d Smart Groups\n", window->GetURLManager()->GetNrOfURLs() + 1, groups);

    auto* field = window->findChild<QLineEdit*>(u"SearchField"_s);
    auto* groupList = window->findChild<QTreeView*>(u"CatListBox"_s);
    auto* urlList = window->findChild<QTreeView*>(u"URLListBox"_s);

    // The floor: the same 100,000 addresses scanned for a case-insensitive substring.
    int found = 0;
    const double scanFloor = VmBench::ScanFloor(addresses, found);

    const auto selectGroup = [&](int row) {
        groupList->selectionModel()->setCurrentIndex(window->CategoryModel()->index(row, 0),
                                                     QItemSelectionModel::ClearAndSelect);
    };
    selectGroup(0);

    const double keyFew =
        VmBench::Measure([&] { field->clear(); }, [&] { field->insert(u"7"_s); }, 5, urlList);
    Report("keystroke \"7\" in SearchField (All URLs)", keyFew, scanFloor, 50);
    const double keyAll =
        VmBench::Measure([&] { field->clear(); }, [&] { field->insert(u"H"_s); }, 5, urlList);
    Report("keystroke \"H\", every link matches", keyAll, scanFloor, 50);
    const double keyNarrow =
        VmBench::Measure([&] { field->setText(u"7"_s); }, [&] { field->insert(u"7"_s); }, 5, urlList);
    Report("keystroke \"7\" -> \"77\"", keyNarrow, scanFloor, 50);
    const double keyBack =
        VmBench::Measure([&] { field->setText(u"77"_s); }, [&] { field->backspace(); }, 5, urlList);
    Report("backspace \"77\" -> \"7\"", keyBack, scanFloor, 50);
    field->clear();

    const double toFolder = VmBench::Measure([&] { selectGroup(0); }, [&] { selectGroup(2); }, 5, urlList);
    Report("Smart Group All URLs -> folder Online/", toFolder, scanFloor, 150);
    const double toAll = VmBench::Measure([&] { selectGroup(2); }, [&] { selectGroup(0); }, 5, urlList);
    Report("Smart Group Online/ -> All URLs", toAll, scanFloor, 150);

    const double refresh = VmBench::Measure([] {}, [&] { window->UpdateAllViews(); }, 5, urlList);
    Report("UpdateAllViews (All URLs)", refresh, scanFloor, 150);

    urlList->setFocus();
    const double selectAll =
        VmBench::Measure([&] { urlList->selectionModel()->clearSelection(); },
                         [&] {
                             QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, u"a"_s);
                             QCoreApplication::sendEvent(urlList, &press);
                         },
                         5, urlList);
    Report("select-all (Ctrl-A) and UpdateButtons", selectAll, scanFloor, 20);
    std::printf("rows selected %d of %d\n", window->SelCount(), window->URLModel()->rowCount());

    std::printf("%-46s %8.1f MB   goal < 150 MB %s\n", "memory over an empty window", fullMb - emptyMb,
                fullMb - emptyMb < 150 ? "met" : "MISSED");
    std::printf("(%d of the floor's addresses contain \"7\")\n", found);
    delete window;
    delete empty;
    return 0;
}
