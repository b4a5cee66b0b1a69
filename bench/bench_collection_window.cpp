// Speed of the collection window with the seventeen default Smart Groups, driven offscreen through its real
// controls: keystrokes in the search field, Smart Group changes, a full refresh and select-all, at 10,000,
// 100,000 and 1,000,000 links (or the counts given as arguments), so growth can be read off the lines.
//
// Floors, each the same work in its plainest form over the same records:
// - a keystroke: a case-sensitive scan of the records' pre-folded addresses (what the filter scans) for the
//   folded search text, keeping the positions of the hits; narrowing scans only the previous hits;
// - a change to a folder of Smart Groups: the groups' filters parsed once, then one pass over the records
//   testing each filter entry against the pre-folded address and keywords, keeping each hit once;
// - showing rows: a bare QTreeView (rows of one height) over a table model that only counts rows and answers
//   the addresses, shown at the same size; a group change's floor is its matching pass plus this view going
//   to the same number of rows, a refresh's is one pass listing every record and the view painting again,
//   select-all's is the view's selection taking one range over every row and painting.

#include "collection_window/VmCategoryListModel.h"
#include "collection_window/VmURLListModel.h"
#include "collection_window/WorkplaceWindow.h"
#include "model/VmCategory.h"
#include "model/VmUrlManager.h"

#include "VmBenchTiming.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringMatcher>
#include <QTreeView>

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

// The folded texts the window's filters work on, taken from the same records.
struct FoldedTexts {
    std::vector<QString> addresses;
    std::vector<QString> keywords;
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

void RunAt(int links) {
    auto store = std::make_unique<VmUrlManager>(true);
    for (int i = 0; i < links; ++i) {
        const QString address = Address(i);
        store->SafeAppendUrl(std::make_shared<VmURL>(address, u"Title of "_s + address, u"tag, other"_s));
    }
    const int groups = store->GetNrOfCategories() + 1;
    FoldedTexts texts;
    texts.addresses.reserve(size_t(links));
    texts.keywords.reserve(size_t(links));
    for (const VmURLPtr& url : store->URLs()) {
        texts.addresses.push_back(url->FoldedAddress().toString());
        texts.keywords.push_back(url->FoldedKeywords().toString());
    }
    // The folder "Online/" with its groups' filters, parsed once.
    std::vector<std::vector<QStringMatcher>> folderURLEntries;
    std::vector<std::vector<QStringMatcher>> folderKeywordEntries;
    for (int g = 0; g < groups; ++g) {
        const VmCategoryPtr group = store->GetCategoryUsingIndex(g);
        if (group->GetProperty(u"1"_s).startsWith(u"Online/"_s)) {
            folderURLEntries.push_back(VmBench::FilterEntries(group->GetProperty(u"2"_s)));
            folderKeywordEntries.push_back(VmBench::FilterEntries(group->GetProperty(u"3"_s)));
        }
    }

    const double beforeMb = VmBench::ResidentMegabytes();
    auto* window = new WorkplaceWindow(std::move(store));
    window->show();
    window->activateWindow();
    window->Event_Open();
    QCoreApplication::processEvents();
    std::printf("\n== %d links, %d Smart Groups\n", links, groups);

    auto* field = window->findChild<QLineEdit*>(u"SearchField"_s);
    auto* groupList = window->findChild<QTreeView*>(u"CatListBox"_s);
    auto* urlList = window->findChild<QTreeView*>(u"URLListBox"_s);
    const auto selectGroup = [&](int row) {
        groupList->selectionModel()->setCurrentIndex(window->CategoryModel()->index(row, 0),
                                                     QItemSelectionModel::ClearAndSelect);
    };
    selectGroup(0);
    const int runs = links >= 1000000 ? 3 : 5;

    PlainRows plainRows(texts.addresses);
    QTreeView plainView;
    plainView.setUniformRowHeights(true);
    plainView.setRootIsDecorated(false);
    plainView.setSelectionMode(QAbstractItemView::ExtendedSelection);
    plainView.setModel(&plainRows);
    plainView.resize(urlList->size());
    plainView.show();
    const auto showRows = [&](int rows) {
        plainRows.SetRows(rows);
        plainView.repaint();
    };

    std::vector<int> kept;
    const auto scan = [&](const QString& needle, const std::vector<int>* within) {
        return VmBench::Best([] {}, [&] { kept = ScanFloor(texts, within, needle); }, runs);
    };
    const Timing floor7 = scan(u"7"_s, nullptr);
    const std::vector<int> hits7 = kept;
    const Timing floorH = scan(u"h"_s, nullptr);
    const Timing floor77 = scan(u"77"_s, &hits7);

    Report("keystroke \"7\" in SearchField (All URLs)",
           VmBench::Best([&] { field->clear(); }, [&] { field->insert(u"7"_s); }, runs, urlList), floor7, 50);
    Report("keystroke \"H\", every link matches",
           VmBench::Best([&] { field->clear(); }, [&] { field->insert(u"H"_s); }, runs, urlList), floorH, 50);
    Report("keystroke \"7\" -> \"77\"",
           VmBench::Best([&] { field->setText(u"7"_s); }, [&] { field->insert(u"7"_s); }, runs, urlList),
           floor77, 50);
    Report("backspace \"77\" -> \"7\"",
           VmBench::Best([&] { field->setText(u"77"_s); }, [&] { field->backspace(); }, runs, urlList),
           floor7, 50);
    field->clear();

    const auto matchFolder = [&] {
        std::vector<char> listed(texts.addresses.size(), 0);
        kept.clear();
        kept.reserve(texts.addresses.size());
        for (size_t g = 0; g < folderURLEntries.size(); ++g) {
            for (size_t i = 0; i < texts.addresses.size(); ++i) {
                if (listed[i])
                    continue;
                bool match = false;
                for (const QStringMatcher& entry : folderURLEntries[g])
                    match = match || entry.indexIn(texts.addresses[i]) >= 0;
                for (const QStringMatcher& entry : folderKeywordEntries[g])
                    match = match || entry.indexIn(texts.keywords[i]) >= 0;
                if (match) {
                    listed[i] = 1;
                    kept.push_back(int(i));
                }
            }
        }
    };
    matchFolder();
    const int folderRows = int(kept.size());
    const Timing folderFloor = VmBench::Best([&] { showRows(links); },
                                             [&] {
                                                 matchFolder();
                                                 showRows(int(kept.size()));
                                             },
                                             runs);
    const Timing everyFloor = VmBench::Best([&] { showRows(folderRows); },
                                            [&] {
                                                kept.clear();
                                                kept.reserve(texts.addresses.size());
                                                for (size_t i = 0; i < texts.addresses.size(); ++i)
                                                    kept.push_back(int(i));
                                                showRows(int(kept.size()));
                                            },
                                            runs);
    const Timing refreshFloor = VmBench::Best([&] { showRows(links); },
                                              [&] {
                                                  kept.clear();
                                                  kept.reserve(texts.addresses.size());
                                                  for (size_t i = 0; i < texts.addresses.size(); ++i)
                                                      kept.push_back(int(i));
                                                  plainView.viewport()->update();
                                                  plainView.repaint();
                                              },
                                              runs);
    plainView.setFocus();
    const Timing selectAllFloor =
        VmBench::Best([&] { plainView.selectionModel()->clearSelection(); },
                      [&] {
                          plainView.selectionModel()->select(
                              QItemSelection(plainRows.index(0, 0), plainRows.index(links - 1, 2)),
                              QItemSelectionModel::Select);
                          plainView.repaint();
                      },
                      runs);
    plainView.hide();

    Report("Smart Group All URLs -> folder Online/",
           VmBench::Best([&] { selectGroup(0); }, [&] { selectGroup(2); }, runs, urlList), folderFloor, 150);
    Report("Smart Group Online/ -> All URLs",
           VmBench::Best([&] { selectGroup(2); }, [&] { selectGroup(0); }, runs, urlList), everyFloor, 150);
    Report("UpdateAllViews (All URLs)",
           VmBench::Best([] {}, [&] { window->UpdateAllViews(); }, runs, urlList), refreshFloor, 100);

    urlList->activateWindow();
    urlList->setFocus();
    Report("select-all (Ctrl-A) and UpdateButtons",
           VmBench::Best([&] { urlList->selectionModel()->clearSelection(); },
                         [&] {
                             QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, u"a"_s);
                             QCoreApplication::sendEvent(urlList, &press);
                         },
                         runs, urlList),
           selectAllFloor, 50);
    std::printf("rows selected %d of %d; the floors kept %zu hits for \"7\"\n", window->SelCount(),
                window->URLModel()->rowCount(), hits7.size());
    std::printf("%-46s %8.1f MB\n", "window's memory over the records",
                VmBench::ResidentMegabytes() - beforeMb);
    delete window;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    for (int links : VmBench::SizesFromArguments(argc, argv, {10000, 100000, 1000000}))
        RunAt(links);
    return 0;
}
