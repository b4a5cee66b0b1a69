// Speed of the collection window's batch commands at 1,000, 10,000, 100,000 and 1,000,000 links (or the
// counts given as arguments), driven offscreen through the real window: "Delete Selected" and "Copy to
// Download Manager" (into a recording downloader) on every row, one new line of text dropped on the URL list
// (a link added, the list shown and painted), and 10,000 new lines dropped. Floors, each the same work in its
// plainest form on the same addresses: deleting is one pass dropping every selected record from a list and
// its folded address from a hash of them; copying is one pass handing every selected record on; the drop
// splits the text into lines, folds each and, when its hash has no such address, inserts it and appends a
// new record; the one link does the same for its line, then a bare table view of the same size over a model
// that only counts rows and answers the addresses takes the new row and paints. Deleting and copying report
// each item on a progress sheet as the program must (the count text set, the bar's value raised and the bar
// painted at once at every fifth item): their floors do the same on a bare shown window holding a label and a
// bar of the same sizes, and read the selected rows from ranges of rows.

#include "collection_window/VmURLListModel.h"
#include "collection_window/VmWorkplaceServices.h"
#include "collection_window/WorkplaceWindow.h"
#include "model/VmUrlManager.h"

#include "VmBenchTiming.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QSet>
#include <QTableView>

#include <cstdio>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using VmBench::Report;

namespace {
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

// A shown, opened window on the links, its first group ("All URLs") listed.
WorkplaceWindow* OpenWindow(const QStringList& addresses) {
    auto store = std::make_unique<VmUrlManager>(false);
    for (const QString& address : addresses)
        store->SafeAppendUrl(std::make_shared<VmURL>(address));
    auto* window = new WorkplaceWindow(std::move(store));
    window->show();
    window->Event_Open();
    return window;
}

// The plainest progress sheet: a label for the count and a bar, painted at once at every fifth item.
class PlainProgress {
public:
    PlainProgress() {
        myText.setGeometry(130, 14, 163, 20);
        myText.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        myBar.setGeometry(20, 46, 294, 22);
        myBar.setTextVisible(false);
        myWindow.resize(334, 88);
    }
    void Start(int maximum) {
        myDone = 0;
        myBar.setMaximum(maximum);
        myBar.setValue(0);
        myWindow.show();
    }
    void Advance() {
        ++myDone;
        myBar.setValue(myDone);
        myText.setText(QString::number(myDone) + u'/' + QString::number(myBar.maximum()));
        if (myDone % 5 == 0)
            myBar.repaint();
    }
    void Close() { myWindow.hide(); }

private:
    QWidget myWindow;
    QLabel myText{&myWindow};
    QProgressBar myBar{&myWindow};
    int myDone = 0;
};

// The plainest list a view can show: a count of rows over the plain collection's records.
class PlainRows final : public QAbstractTableModel {
public:
    explicit PlainRows(const VmURLList& records)
        : myRecords(records) {}
    void SetRows(int rows) {
        if (rows > myRows) {
            beginInsertRows({}, myRows, rows - 1);
            myRows = rows;
            endInsertRows();
        }
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : myRows; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override {
        return role == Qt::DisplayRole ? QVariant(myRecords[index.row()]->GetProperty(u"1"_s)) : QVariant();
    }

private:
    const VmURLList& myRecords;
    int myRows = 0;
};

// The records of the selected rows of a plain list, read from ranges of rows as a view's selection holds
// them.
using RowRanges = std::vector<std::pair<int, int>>;
VmURLList SelectedOf(const VmURLList& list, const RowRanges& ranges) {
    VmURLList selected;
    for (const auto& [top, bottom] : ranges) {
        for (int row = top; row <= bottom; ++row)
            selected.append(list[row]);
    }
    return selected;
}

void SelectAll(WorkplaceWindow* window) {
    auto* list = window->findChild<QAbstractItemView*>(u"URLListBox"_s);
    const int rows = window->URLModel()->rowCount();
    list->selectionModel()->select(
        QItemSelection(window->URLModel()->index(0, 0), window->URLModel()->index(rows - 1, 2)),
        QItemSelectionModel::ClearAndSelect);
}

// What adding one link took at 100,000 links, once measured.
double oneLinkAt100k = 0;

void RunAt(int links, CountingServices& services) {
    std::printf("\n== %d links\n", links);
    // The goals in milliseconds are set for up to 100,000 links; past that the ratio is the measure.
    const auto goal = [links](double ms) {
        return links <= 100000 ? ms : 0.0;
    };
    const int runs = links >= 1000000 ? 2 : 3;
    QStringList addresses;
    addresses.reserve(links);
    for (int i = 0; i < links; ++i)
        addresses.append(Address(i));
    // The plain collection the floors work on: records in a list, folded addresses in a hash.
    VmURLList plainList;
    QHash<QString, VmURL*> plainHash;
    const auto plainCollection = [&] {
        plainList.clear();
        plainHash.clear();
        plainList.reserve(links);
        plainHash.reserve(links);
        for (const QString& address : std::as_const(addresses)) {
            plainList.append(std::make_shared<VmURL>(address));
            plainHash.insert(plainList.last()->FoldedAddress().toString(), plainList.last().get());
        }
    };

    WorkplaceWindow* window = nullptr;
    const auto fresh = [&] {
        delete window;
        window = OpenWindow(addresses);
        SelectAll(window);
    };
    const VmBench::Timing deleting = VmBench::Best(
        fresh, [&] { window->HandleCMAction(u"Delete Selected"_s); }, runs);
    std::printf("%d links left of %d\n", window->GetURLManager()->GetNrOfURLs() + 1, links);
    PlainProgress progress;
    const RowRanges allRows{{0, links - 1}};
    const VmBench::Timing deleteFloor = VmBench::Best(
        plainCollection,
        [&] {
            const VmURLList chosen = SelectedOf(plainList, allRows);
            progress.Start(int(chosen.size()));
            QSet<const VmURL*> selected;
            selected.reserve(chosen.size());
            for (const VmURLPtr& url : chosen) {
                selected.insert(url.get());
                progress.Advance();
            }
            VmURLList rest;
            for (const VmURLPtr& url : std::as_const(plainList)) {
                if (selected.contains(url.get()))
                    plainHash.remove(url->FoldedAddress().toString());
                else
                    rest.append(url);
            }
            plainList = rest;
            progress.Close();
        },
        runs);
    Report("select all, \"Delete Selected\"", deleting, deleteFloor, goal(1000));

    const VmBench::Timing copying = VmBench::Best(
        [&] {
            fresh();
            services.queued = 0;
        },
        [&] { window->HandleCMAction(u"Copy to Download Manager"_s); }, runs);
    std::printf("%d links queued\n", services.queued);
    plainCollection();
    const VmBench::Timing copyFloor = VmBench::Best([&] { services.queued = 0; },
                                                    [&] {
                                                        const VmURLList chosen =
                                                            SelectedOf(plainList, allRows);
                                                        progress.Start(int(chosen.size()));
                                                        for (const VmURLPtr& url : chosen) {
                                                            services.QueueDownload(url);
                                                            progress.Advance();
                                                        }
                                                        progress.Close();
                                                    },
                                                    runs);
    Report("select all, \"Copy to Download Manager\"", copying, copyFloor, goal(1000));

    // One link at a time, each a line of its own, on one window.
    constexpr int kOneLinkRuns = 5;
    delete window;
    window = OpenWindow(addresses);
    int added = 0;
    const auto oneLine = [](int run) -> QString {
        return u"http://one.example.com/"_s + QString::number(run);
    };
    const VmBench::Timing addingOne = VmBench::Best([] {},
                                                    [&] {
                                                        QMimeData line;
                                                        line.setText(oneLine(added++));
                                                        window->HandleDroppedItem(&line);
                                                    },
                                                    kOneLinkRuns, window);
    std::printf("%d links after adding one at a time\n", window->GetURLManager()->GetNrOfURLs() + 1);
    VmBench::Timing oneFloor;
    {
        plainCollection();
        PlainRows plainRows(plainList);
        QTableView plainView;
        plainView.verticalHeader()->hide();
        plainView.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        plainView.setModel(&plainRows);
        plainView.resize(window->findChild<QAbstractItemView*>(u"URLListBox"_s)->size());
        plainRows.SetRows(int(plainList.size()));
        plainView.show();
        added = 0;
        oneFloor = VmBench::Best([] {},
                                 [&] {
                                     const QString line = oneLine(added++);
                                     const QString folded = line.toCaseFolded();
                                     if (plainHash.contains(folded))
                                         return;
                                     plainList.append(std::make_shared<VmURL>(line));
                                     plainHash.insert(folded, plainList.last().get());
                                     plainRows.SetRows(int(plainList.size()));
                                 },
                                 kOneLinkRuns, &plainView);
    }
    // Adding a link costs what it costs in a small collection: at a million links at most twice what it
    // costs at 100,000.
    if (links == 100000)
        oneLinkAt100k = addingOne.wallMs;
    Report("one link added to a shown collection", addingOne, oneFloor,
           links == 1000000 && oneLinkAt100k > 0 ? 2 * oneLinkAt100k : 0.0);

    QStringList lines;
    for (int i = 0; i < kDroppedLines; ++i)
        lines << u"http://dropped.example.com/"_s + QString::number(i);
    QMimeData dropped;
    dropped.setText(lines.join(u'\r'));
    const VmBench::Timing dropping = VmBench::Best(
        [&] {
            delete window;
            window = OpenWindow(addresses);
        },
        [&] { window->HandleDroppedItem(&dropped); }, runs);
    std::printf("%d links after the drop\n", window->GetURLManager()->GetNrOfURLs() + 1);
    const VmBench::Timing dropFloor = VmBench::Best(
        plainCollection,
        [&] {
            const QString text = dropped.text();
            for (QStringView line : QStringView(text).split(u'\r')) {
                const QString folded = line.toString().toCaseFolded();
                if (plainHash.contains(folded))
                    continue;
                plainList.append(std::make_shared<VmURL>(line.toString()));
                plainHash.insert(folded, plainList.last().get());
            }
        },
        runs);
    // Past 100,000 links the drop is held to its floor.
    Report("10,000 lines dropped on the links", dropping, dropFloor,
           VmBench::Goal{goal(300), links >= 1000000 ? 2.0 : 0.0, 0});
    delete window;
}
} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    CountingServices services;
    VmWorkplaceServices::Replace(&services);
    for (int links : VmBench::SizesFromArguments(argc, argv, {1000, 10000, 100000, 1000000}))
        RunAt(links, services);
    VmWorkplaceServices::Replace(nullptr);
    return 0;
}
