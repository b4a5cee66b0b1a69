// Speed of the collection window with the seventeen default Smart Groups, driven offscreen through its real
// controls: keystrokes in the search field, every Smart Group row chosen in turn, a full refresh and
// select-all, at 1,000, 10,000, 100,000 and 1,000,000 links (or the counts given as arguments), so growth can
// be read off the lines. Every timing includes the list painting its rows, as its floor does.
//
// Floors, each the same work in its plainest form over the same records:
// - a keystroke, two floors: a case-sensitive scan of the records' pre-folded addresses (what the filter
//   scans), one string per record, for the folded search text, keeping the positions of the hits; and the
//   same over one contiguous buffer of all the folded addresses, searched from hit to hit. Narrowing scans
//   only the previous hits;
// - a Smart Group row (a group, or a folder of groups): the groups' filters parsed once, then one pass per
//   group over the records testing each filter entry against the pre-folded address and keywords, keeping
//   each hit once; every row is timed from "All URLs" and the slowest is reported;
// - showing rows: a bare QTableView (rows of one height, no row headings), the kind of view the URL list
//   is, over a table model that only counts rows and answers the addresses, shown at the same size, going
//   to the same number of rows and painting; a refresh's floor is one pass listing every record and the
//   view painting again, select-all's is the view's selection taking one range over every row and painting.

#include "collection_window/VmCategoryListModel.h"
#include "collection_window/VmURLListModel.h"
#include "collection_window/WorkplaceWindow.h"
#include "model/VmCategory.h"
#include "model/VmUrlManager.h"

#include "VmBenchTiming.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QStringMatcher>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using VmBench::Report;
using VmBench::Timing;

namespace {

QString Address(int i) {
    static const QString kinds[] = {u".html"_s, u".jpg"_s, u".dmg"_s, u".rss"_s,
                                    u"/"_s,     u".mov"_s, u".pdf"_s};
    return u"http://host"_s + QString::number(i % 997) + u".example.com/path/"_s + QString::number(i) +
           kinds[i % 7];
}

// The folded texts the window's filters work on, taken from the same records: one string per record, and
// the addresses once more in one buffer, each followed by a NUL, with the offset where each one starts.
struct FoldedTexts {
    std::vector<QString> addresses;
    std::vector<QString> keywords;
    QString buffer;
    std::vector<qsizetype> starts;
};

std::vector<int> ScanFloor(const FoldedTexts& texts, const std::vector<int>* within, const QString& needle) {
    std::vector<int> hits;
    hits.reserve(within ? within->size() : texts.addresses.size());
    if (within) {
        for (int i : *within) {
            if (texts.addresses[size_t(i)].contains(needle))
                hits.push_back(i);
        }
    } else {
        for (size_t i = 0; i < texts.addresses.size(); ++i) {
            if (texts.addresses[i].contains(needle))
                hits.push_back(int(i));
        }
    }
    return hits;
}

// The same over the contiguous buffer: each hit names its record, and the search goes on at the next one.
std::vector<int> BufferScanFloor(const FoldedTexts& texts, const std::vector<int>* within,
                                 const QString& needle) {
    std::vector<int> hits;
    const QStringView buffer(texts.buffer);
    const size_t records = texts.starts.size() - 1;
    hits.reserve(within ? within->size() : records);
    if (within) {
        for (int i : *within) {
            const qsizetype start = texts.starts[size_t(i)];
            if (buffer.sliced(start, texts.starts[size_t(i) + 1] - start).contains(needle))
                hits.push_back(i);
        }
        return hits;
    }
    size_t record = 0;
    for (qsizetype at = buffer.indexOf(needle); at >= 0 && record < records;) {
        while (texts.starts[record + 1] <= at)
            ++record;
        hits.push_back(int(record));
        at = buffer.indexOf(needle, texts.starts[++record]);
    }
    return hits;
}

// The plainest list a view can show: a count of rows over a vector of texts.
class PlainRows final : public QAbstractTableModel {
public:
    explicit PlainRows(const std::vector<QString>& texts)
        : myTexts(texts) {}
    void SetRows(int rows) {
        if (rows > myRows) {
            beginInsertRows({}, myRows, rows - 1);
            myRows = rows;
            endInsertRows();
        } else if (rows < myRows) {
            beginRemoveRows({}, rows, myRows - 1);
            myRows = rows;
            endRemoveRows();
        }
        if (myRows > 0)
            Q_EMIT dataChanged(index(0, 0), index(myRows - 1, 2));
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : myRows; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override {
        return role == Qt::DisplayRole ? QVariant(myTexts[size_t(index.row())]) : QVariant();
    }

private:
    const std::vector<QString>& myTexts;
    int myRows = 0;
};

// A Smart Group's filters, parsed once.
struct GroupFilter {
    bool all = false;
    std::vector<QStringMatcher> urlEntries;
    std::vector<QStringMatcher> keywordEntries;
};

// A row of the group list: its tag and the groups it lists, in the store's order.
struct GroupRow {
    QPersistentModelIndex index;
    QString tag;
    std::vector<size_t> groups;
};

void RunAt(int links) {
    auto store = std::make_unique<VmUrlManager>(true);
    for (int i = 0; i < links; ++i) {
        const QString address = Address(i);
        store->SafeAppendUrl(std::make_shared<VmURL>(address, u"Title of "_s + address, u"tag, other"_s));
    }
    const int groups = store->GetNrOfCategories() + 1;
    FoldedTexts texts;
    texts.addresses.reserve(size_t(store->URLs().size()));
    texts.keywords.reserve(size_t(store->URLs().size()));
    for (const VmURLPtr& url : store->URLs()) {
        texts.addresses.push_back(url->FoldedAddress().toString());
        texts.keywords.push_back(url->FoldedKeywords().toString());
        texts.starts.push_back(texts.buffer.size());
        texts.buffer += url->FoldedAddress();
        texts.buffer += QChar(0);
    }
    texts.starts.push_back(texts.buffer.size());
    std::vector<QString> groupNames;
    std::vector<GroupFilter> filters;
    for (int g = 0; g < groups; ++g) {
        const VmCategoryPtr group = store->GetCategoryUsingIndex(g);
        groupNames.push_back(group->GetProperty(u"1"_s));
        filters.push_back({group->GetProperty(u"2"_s) == u"*"_s,
                           VmBench::FilterEntries(group->GetProperty(u"2"_s)),
                           VmBench::FilterEntries(group->GetProperty(u"3"_s))});
    }

    const double beforeMb = VmBench::ResidentMegabytes();
    auto* window = new WorkplaceWindow(std::move(store));
    window->show();
    window->activateWindow();
    window->Event_Open();
    QCoreApplication::processEvents();
    std::printf("\n== %d links, %d Smart Groups\n", links, groups);

    auto* field = window->findChild<QLineEdit*>(u"SearchField"_s);
    auto* groupList = window->findChild<QAbstractItemView*>(u"CatListBox"_s);
    auto* urlList = window->findChild<QAbstractItemView*>(u"URLListBox"_s);
    VmCategoryListModel* const groupModel = window->CategoryModel();
    const auto selectRow = [&](const QModelIndex& index) {
        groupList->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    };
    const QModelIndex allRow = groupModel->index(0, 0);
    selectRow(allRow);
    const int runs = links >= 1000000 ? 3 : 5;

    PlainRows plainRows(texts.addresses);
    QTableView plainView;
    plainView.verticalHeader()->hide();
    plainView.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    plainView.setSelectionMode(QAbstractItemView::ExtendedSelection);
    plainView.setModel(&plainRows);
    plainView.resize(urlList->size());
    plainView.show();

    std::vector<int> kept;
    // A keystroke's floors: the scan, then the view going to the hits and painting.
    const auto scan = [&](auto floor, const QString& needle, const std::vector<int>* within) {
        return VmBench::Best([&] { plainRows.SetRows(within ? int(within->size()) : links); },
                             [&] {
                                 kept = floor(texts, within, needle);
                                 plainRows.SetRows(int(kept.size()));
                             },
                             runs, &plainView);
    };
    const Timing floor7 = scan(ScanFloor, u"7"_s, nullptr);
    const std::vector<int> hits7 = kept;
    const Timing bufferFloor7 = scan(BufferScanFloor, u"7"_s, nullptr);
    const bool sameHits = kept == hits7;
    const Timing floorH = scan(ScanFloor, u"h"_s, nullptr);
    const Timing bufferFloorH = scan(BufferScanFloor, u"h"_s, nullptr);
    const Timing floor77 = scan(ScanFloor, u"77"_s, &hits7);
    const Timing bufferFloor77 = scan(BufferScanFloor, u"77"_s, &hits7);
    const Timing floorBack = scan(ScanFloor, u"7"_s, nullptr);
    const Timing bufferFloorBack = scan(BufferScanFloor, u"7"_s, nullptr);

    // At 1,000,000 links a keystroke is held to twice the contiguous scan.
    const VmBench::Goal twiceTheBuffer = VmBench::WithinRatio(links >= 1000000 ? 2 : 0);
    const auto keystroke = [&](const char* what, const char* againstBuffer, const Timing& timing,
                               const Timing& floor, const Timing& bufferFloor) {
        Report(what, timing, floor, VmBench::WithinMs(50));
        Report(againstBuffer, timing, bufferFloor, twiceTheBuffer);
    };
    keystroke("keystroke \"7\" in SearchField (All URLs)", "keystroke \"7\" / one buffer",
              VmBench::Best([&] { field->clear(); }, [&] { field->insert(u"7"_s); }, runs, urlList), floor7,
              bufferFloor7);
    keystroke("keystroke \"H\", every link matches", "keystroke \"H\" / one buffer",
              VmBench::Best([&] { field->clear(); }, [&] { field->insert(u"H"_s); }, runs, urlList), floorH,
              bufferFloorH);
    keystroke("keystroke \"7\" -> \"77\"", "keystroke \"7\" -> \"77\" / one buffer",
              VmBench::Best([&] { field->setText(u"7"_s); }, [&] { field->insert(u"7"_s); }, runs, urlList),
              floor77, bufferFloor77);
    keystroke("backspace \"77\" -> \"7\"", "backspace \"77\" -> \"7\" / one buffer",
              VmBench::Best([&] { field->setText(u"77"_s); }, [&] { field->backspace(); }, runs, urlList),
              floorBack, bufferFloorBack);
    const int rows7 = [&] {
        field->setText(u"7"_s);
        return window->URLModel()->rowCount();
    }();
    field->clear();
    std::printf("    (\"7\" shows %d rows; the floors kept %zu and %s)\n", rows7, hits7.size(),
                sameHits ? "the same" : "DIFFERENT ones");

    // Every row of the group list, from "All URLs".
    std::vector<GroupRow> rows;
    const auto addRow = [&](const QModelIndex& index) {
        GroupRow row{index, groupModel->Tag(index), {}};
        const bool folder = row.tag.endsWith(u'/');
        for (size_t g = 0; g < groupNames.size(); ++g) {
            if (folder ? groupNames[g].startsWith(row.tag, Qt::CaseInsensitive)
                       : groupNames[g].compare(row.tag, Qt::CaseInsensitive) == 0)
                row.groups.push_back(g);
        }
        rows.push_back(std::move(row));
    };
    for (int top = 0; top < groupModel->rowCount(); ++top) {
        const QModelIndex topIndex = groupModel->index(top, 0);
        addRow(topIndex);
        for (int child = 0; child < groupModel->rowCount(topIndex); ++child)
            addRow(groupModel->index(child, 0, topIndex));
    }
    std::vector<char> listed;
    const auto matchRow = [&](const GroupRow& row) {
        listed.assign(texts.addresses.size(), 0);
        kept.clear();
        for (size_t g : row.groups) {
            const GroupFilter& filter = filters[g];
            for (size_t i = 0; i < texts.addresses.size(); ++i) {
                if (listed[i])
                    continue;
                bool match = filter.all;
                for (const QStringMatcher& entry : filter.urlEntries)
                    match = match || entry.indexIn(texts.addresses[i]) >= 0;
                for (const QStringMatcher& entry : filter.keywordEntries)
                    match = match || entry.indexIn(texts.keywords[i]) >= 0;
                if (match) {
                    listed[i] = 1;
                    kept.push_back(int(i));
                }
            }
        }
    };
    const GroupRow* slowest = nullptr;
    Timing slowestTiming{-1, 0};
    Timing slowestFloor;
    std::printf("    Smart Group rows from All URLs, ms (floor):");
    for (const GroupRow& row : rows) {
        if (row.index == allRow)
            continue;
        const Timing timing =
            VmBench::Best([&] { selectRow(allRow); }, [&] { selectRow(row.index); }, runs, urlList);
        const int shown = window->URLModel()->rowCount();
        const Timing floor = VmBench::Best([&] { plainRows.SetRows(links); },
                                           [&] {
                                               matchRow(row);
                                               plainRows.SetRows(int(kept.size()));
                                           },
                                           runs, &plainView);
        std::printf(" %s %.1f (%.1f)%s;", qPrintable(row.tag), timing.wallMs, floor.wallMs,
                    shown == int(kept.size()) ? "" : " ROWS DIFFER");
        if (timing.wallMs > slowestTiming.wallMs) {
            slowest = &row;
            slowestTiming = timing;
            slowestFloor = floor;
        }
    }
    std::printf("\n    (the slowest row is \"%s\")\n", qPrintable(slowest->tag));
    Report("slowest Smart Group row, from All URLs", slowestTiming, slowestFloor, VmBench::WithinMs(150));

    const GroupRow& online =
        *std::find_if(rows.begin(), rows.end(), [](const GroupRow& row) { return row.tag == u"Online/"_s; });
    const Timing everyFloor = VmBench::Best(
        [&] {
            matchRow(online);
            plainRows.SetRows(int(kept.size()));
        },
        [&] {
            kept.clear();
            kept.reserve(texts.addresses.size());
            for (size_t i = 0; i < texts.addresses.size(); ++i)
                kept.push_back(int(i));
            plainRows.SetRows(int(kept.size()));
        },
        runs, &plainView);
    const Timing refreshFloor = VmBench::Best([&] { plainRows.SetRows(links); },
                                              [&] {
                                                  kept.clear();
                                                  kept.reserve(texts.addresses.size());
                                                  for (size_t i = 0; i < texts.addresses.size(); ++i)
                                                      kept.push_back(int(i));
                                                  plainView.viewport()->update();
                                              },
                                              runs, &plainView);
    plainView.setFocus();
    const Timing selectAllFloor =
        VmBench::Best([&] { plainView.selectionModel()->clearSelection(); },
                      [&] {
                          plainView.selectionModel()->select(
                              QItemSelection(plainRows.index(0, 0), plainRows.index(links - 1, 2)),
                              QItemSelectionModel::Select);
                      },
                      runs, &plainView);
    plainView.hide();

    Report("Smart Group Online/ -> All URLs",
           VmBench::Best([&] { selectRow(online.index); }, [&] { selectRow(allRow); }, runs, urlList),
           everyFloor, VmBench::WithinMs(150));
    Report("UpdateAllViews (All URLs)",
           VmBench::Best([] {}, [&] { window->UpdateAllViews(); }, runs, urlList), refreshFloor,
           VmBench::WithinMs(100));

    urlList->activateWindow();
    urlList->setFocus();
    Report("select-all (Ctrl-A) and UpdateButtons",
           VmBench::Best([&] { urlList->selectionModel()->clearSelection(); },
                         [&] {
                             QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, u"a"_s);
                             QCoreApplication::sendEvent(urlList, &press);
                         },
                         runs, urlList),
           selectAllFloor, VmBench::WithinMs(50));
    std::printf("    (rows selected %d of %d)\n", window->SelCount(), window->URLModel()->rowCount());
    std::printf("%-46s %8.1f MB\n", "window's memory over the records",
                VmBench::ResidentMegabytes() - beforeMb);
    delete window;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    for (int links : VmBench::SizesFromArguments(argc, argv, {1000, 10000, 100000, 1000000}))
        RunAt(links);
    return 0;
}
