/*
 * Exercises the collection window's two list models, VmCategoryListModel for Smart Groups and
 * VmURLListModel for links, with no window around them. Each case builds a store or a link list
 * through the helpers below and hands it to a model. It then compares the rows, roles, return
 * values and signals with data-driven expectations. Category rows are rendered as "text|tag"
 * strings, with "+" marking rows that have children, so tree shapes can be written as string
 * lists. Most cases attach a QAbstractItemModelTester, which checks the model's structural rules
 * after each change and reports breaches as QtTest failures.
 */
#include "collection_window/VmCategoryListModel.h"
#include "collection_window/VmURLListModel.h"
#include "model/VmUrlManager.h"
#include "support/VmTestPrograms.h"
#include "support/VmTestSupport.h"
#include "widgets/VmListView.h"
#include "widgets/VmPictures.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <numeric>

using namespace Qt::Literals::StringLiterals;

// The two list models of the collection window: which rows the Smart Groups give (folders and their quirks),
// what the search filter keeps, and how a refill changes the URL rows.
class TestCollectionLists : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void groupRows_data();
    void groupRows();
    void groupColours();
    void search_data();
    void search();
    void searchLargeListInOrder();
    void refillInPlace_data();
    void refillInPlace();
    void storeRows_data();
    void storeRows();
    void urlRows_data();
    void urlRows();
};

namespace {
// Builds a store with one Smart Group per name, in the given order, each with the filter "*" and
// an empty last argument, so only the names decide the rows; ReInitClass runs before the groups
// are added.
std::unique_ptr<VmUrlManager> StoreWithGroups(const QStringList& names) {
    auto store = std::make_unique<VmUrlManager>(false);
    store->ReInitClass();
    for (const QString& name : names)
        store->AddCategory(std::make_shared<VmCategory>(name, u"*"_s, QString()));
    return store;
}

// "text|tag" per row, "+" after the tag for a folder row.
QStringList Rows(const VmCategoryListModel& model, const QModelIndex& parent = QModelIndex()) {
    QStringList rows;
    // Only the direct children of parent are listed, so a folder's groups show up only when the
    // folder's own index is passed, as groupRows does for the first folder row.
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        rows.append(index.data().toString() + u'|' + model.Tag(index) +
                    (model.hasChildren(index) ? u"+"_s : u""_s));
    }
    return rows;
}

using VmTestSupport::Link;

VmURLList Links(int count) {
    VmURLList links;
    for (int i = 0; i < count; ++i)
        links.append(Link(u"http://host/"_s + QString::number(i)));
    return links;
}
} // namespace

// Columns: the group names in store order, the name handed to Rebuild, the expected top-level
// rows, Rebuild's return value (-1 when nothing is selected), the name Rebuild leaves behind, and
// the rows under the first folder row.
void TestCollectionLists::groupRows_data() {
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("currentAfter");
    QTest::addColumn<QStringList>("firstFolderChildren");

    QTest::newRow("no groups") << QStringList() << u""_s << QStringList() << -1 << u""_s << QStringList();
    QTest::newRow("one folder") << QStringList{u"Archives/Mac"_s, u"Archives/PC"_s} << u""_s
                                << QStringList{u"Archives|Archives/+"_s} << -1 << u""_s
                                << QStringList{u"Mac|Archives/Mac"_s, u"PC|Archives/PC"_s};
    // "Web/B" lives inside the folder, so Rebuild selects folder row 0 and rewrites the current
    // name to the folder's tag "Web/".
    QTest::newRow("current group in a folder selects the folder")
        << QStringList{u"Web/A"_s, u"Local"_s, u"Web/B"_s} << u"Web/B"_s
        << QStringList{u"Web|Web/+"_s, u"Local|Local"_s} << 0 << u"Web/"_s
        << QStringList{u"A|Web/A"_s, u"B|Web/B"_s};
    // With "Archives" listed first, no folder row is made and "Archives/Mac" gets no row of its
    // own; asking for "Archives/Mac" selects the "Archives" row and rewrites the name to
    // "Archives".
    QTest::newRow("group before its folder stands for it")
        << QStringList{u"Archives"_s, u"Archives/Mac"_s} << u"Archives/Mac"_s
        << QStringList{u"Archives|Archives"_s} << 0 << u"Archives"_s << QStringList();
    // The lower-case "archives" still finds the group at row 1 and comes back in the group's own
    // case, so matching of the current name ignores case.
    QTest::newRow("group after its folder gets a row")
        << QStringList{u"Archives/Mac"_s, u"Archives"_s} << u"archives"_s
        << QStringList{u"Archives|Archives/+"_s, u"Archives|Archives"_s} << 1 << u"Archives"_s
        << QStringList{u"Mac|Archives/Mac"_s};
    // Only the first two slash-separated fields make rows: "A/B/C" shows as "B" under "A", while
    // its tag keeps the full name.
    QTest::newRow("third field is not shown") << QStringList{u"A/B/C"_s} << u""_s << QStringList{u"A|A/+"_s}
                                              << -1 << u""_s << QStringList{u"B|A/B/C"_s};
    QTest::newRow("empty second field is a group row")
        << QStringList{u"News/"_s} << u"News/"_s << QStringList{u"News/|News/"_s} << 0 << u"News/"_s
        << QStringList();
    // "web/B" joins the folder opened by "Web/A", and the folder row takes its text from the first
    // name.
    QTest::newRow("folder names ignore case")
        << QStringList{u"Web/A"_s, u"web/B"_s} << u""_s << QStringList{u"Web|Web/+"_s} << -1 << u""_s
        << QStringList{u"A|Web/A"_s, u"B|web/B"_s};
    // A current name that no group matches selects nothing and is left as it was.
    QTest::newRow("deleted current group")
        << QStringList{u"All URLs"_s} << u"Gone"_s << QStringList{u"All URLs|All URLs"_s} << -1 << u"Gone"_s
        << QStringList();
}

void TestCollectionLists::groupRows() {
    QFETCH(QStringList, groups);
    QFETCH(QString, current);
    const auto store = StoreWithGroups(groups);
    VmCategoryListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Rebuild takes the current name by reference and may rewrite it, so a copy is passed and then
    // compared with currentAfter.
    QString name = current;
    QTEST(model.Rebuild(store.get(), name), "selected");
    QTEST(name, "currentAfter");
    QTEST(Rows(model), "rows");
    QStringList children;
    // Only the first folder's children are listed; any later folder is not checked.
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.hasChildren(model.index(row, 0))) {
            children = Rows(model, model.index(row, 0));
            break;
        }
    }
    QTEST(children, "firstFolderChildren");
    // A second rebuild from another store starts afresh.
    const auto other = StoreWithGroups({u"Only"_s});
    model.Rebuild(other.get(), name);
    QCOMPARE(Rows(model), QStringList{u"Only|Only"_s});
}

void TestCollectionLists::groupColours() {
    // The top-level rows come out as "Red" (0), the folder "Web" (1) and "Plain" (2), with
    // "Web/Blue" as the folder's only child.
    auto store = StoreWithGroups({u"Red"_s, u"Web/Blue"_s, u"Plain"_s});
    store->GetCategoryByName(u"Red"_s)->SetColorProperty(u"4"_s, QColor(200, 0, 0));
    store->GetCategoryByName(u"Web/Blue"_s)->SetColorProperty(u"4"_s, QColor(0, 0, 200));
    VmCategoryListModel model;
    QString current;
    model.Rebuild(store.get(), current);
    QCOMPARE(model.index(0, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(200, 0, 0));
    // A folder row names no group: the list's own colour and the folder picture.
    QVERIFY(!model.index(1, 0).data(Qt::ForegroundRole).isValid());
    QCOMPARE(model.index(1, 0).data(Qt::DecorationRole).value<QPixmap>().cacheKey(),
             VmPictures::foldr16()->cacheKey());
    QCOMPARE(model.index(0, 0, model.index(1, 0)).data(Qt::ForegroundRole).value<QColor>(),
             QColor(0, 0, 200));
    // A group with no colour set reads as black, unlike a folder row, which gives no foreground
    // value at all.
    QCOMPARE(model.index(2, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
    QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), u"Smart Groups"_s);
}

// searchType picks the field the text is looked for in: 0 the address, 1 the title, 2 the tags, as
// the cases below show; any other value keeps every link.
void TestCollectionLists::search_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("searchType");
    QTest::addColumn<QStringList>("kept");

    const QStringList all{u"http://A.example.com/news"_s, u"mailto:ann@b.org"_s, u"file:///tmp/Notes.txt"_s};
    QTest::newRow("empty text keeps all") << u""_s << 0 << all;
    QTest::newRow("URL ignores case") << u"EXAMPLE"_s << 0 << QStringList{all[0]};
    QTest::newRow("URL matches inside") << u"ann@"_s << 0 << QStringList{all[1]};
    QTest::newRow("title ignores case") << u"NEWS"_s << 1 << QStringList{all[0]};
    QTest::newRow("title, not URL") << u"example"_s << 1 << QStringList();
    QTest::newRow("tags as one text") << u"mac"_s << 2 << QStringList{all[0]};
    // The tags "apple, macintosh" are matched as one string, so "e, m" is found across the comma
    // between "apple" and "macintosh".
    QTest::newRow("tags across the comma") << u"e, m"_s << 2 << QStringList{all[0]};
    QTest::newRow("nothing matches") << u"zzz"_s << 0 << QStringList();
    QTest::newRow("unknown type -1 filters nothing") << u"zzz"_s << -1 << all;
    QTest::newRow("unknown type 3 filters nothing") << u"zzz"_s << 3 << all;
}

void TestCollectionLists::search() {
    QFETCH(QString, text);
    QFETCH(int, searchType);
    const VmURLList links{Link(u"http://A.example.com/news"_s, u"Daily news"_s, u"apple, macintosh"_s),
                          Link(u"mailto:ann@b.org"_s, u"Ann"_s, u"people"_s),
                          Link(u"file:///tmp/Notes.txt"_s, u"Notes"_s, QString())};
    QStringList kept;
    // Filter is static and returns the kept links in list order; property "1" of each is collected
    // to compare with the address strings in the kept column.
    for (const VmURLPtr& link : VmURLListModel::Filter(links, text, searchType))
        kept.append(link->GetProperty(u"1"_s));
    QTEST(kept, "kept");
}

// Lists of many links are scanned in slices on several threads: the kept rows must be exactly the ones a
// single pass keeps, in the same order, also when a longer text narrows the previous hits.
void TestCollectionLists::searchLargeListInOrder() {
    const VmURLList links = Links(300'007);
    // Single-threaded reference: checks each candidate position in order with a case-sensitive
    // contains, which is enough because the search texts are digits.
    const auto plainScan = [&links](const QString& text, const std::vector<int>& candidates) {
        std::vector<int> kept;
        for (int position : candidates) {
            if (links.at(position)->GetProperty(u"1"_s).contains(text))
                kept.push_back(position);
        }
        return kept;
    };
    std::vector<int> every(size_t(links.size()));
    std::iota(every.begin(), every.end(), 0);
    const std::optional<std::vector<int>> seven = VmURLListModel::FilterPositions(links, u"7"_s, 0);
    QVERIFY(seven);
    QCOMPARE(*seven, plainScan(u"7"_s, every));
    // Passing the "7" hits as candidates limits the scan to them; every address holding "77" also
    // holds "7", so the narrowed result must equal a full scan.
    const std::optional<std::vector<int>> narrowed =
        VmURLListModel::FilterPositions(links, u"77"_s, 0, &*seven);
    QVERIFY(narrowed);
    QCOMPARE(*narrowed, plainScan(u"77"_s, every));
    // 299977 is the last position holding "77": none of 299978 to 300006 contains it.
    QCOMPARE(narrowed->back(), 299'977);
}

void TestCollectionLists::refillInPlace_data() {
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::newRow("100 to 3") << 100 << 3;
    QTest::newRow("3 to 100") << 3 << 100;
    QTest::newRow("5 to 5") << 5 << 5;
    QTest::newRow("4 to 0") << 4 << 0;
}

void TestCollectionLists::refillInPlace() {
    QFETCH(int, before);
    QFETCH(int, after);
    VmURLListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The first fill happens before the spies are connected, so only the signals of the second
    // SetURLs are counted.
    model.SetURLs(Links(before));
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // next is a fresh set of records with the same addresses, so the URLAt check shows that the
    // kept rows now hold the new records.
    const VmURLList next = Links(after);
    model.SetURLs(next);

    QCOMPARE(model.rowCount(), after);
    QCOMPARE(model.URLAt(after - 1), after > 0 ? next.last() : nullptr);
    QCOMPARE(reset.count(), 0);
    // Surplus rows go from the end in one step; missing ones are appended in one step; the rest is kept.
    QCOMPARE(removed.count(), after < before ? 1 : 0);
    if (after < before)
        QCOMPARE((QList<int>{removed[0][1].toInt(), removed[0][2].toInt()}), (QList<int>{after, before - 1}));
    QCOMPARE(inserted.count(), after > before ? 1 : 0);
    if (after > before)
        QCOMPARE((QList<int>{inserted[0][1].toInt(), inserted[0][2].toInt()}),
                 (QList<int>{before, after - 1}));
    const int kept = std::min(before, after);
    // The kept rows are reported by one dataChanged whose bottom-right row is kept - 1 (row 2 for
    // 100 to 3); with no kept rows, as in 4 to 0, none is sent.
    QCOMPARE(changed.count(), kept > 0 ? 1 : 0);
    if (kept > 0)
        QCOMPARE(changed[0][1].toModelIndex().row(), kept - 1);
}

// Makes twelve cases: each of six store changes, once with an empty search text, which keeps every
// link, and once with "1".
void TestCollectionLists::storeRows_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("search");
    for (const QString& search : {QString(), u"1"_s}) {
        for (const char* change : {"append", "remove", "empty", "edit", "replace", "store gone"}) {
            const QString name =
                QString::fromLatin1(change) + (search.isEmpty() ? u", every link"_s : u", search"_s);
            QTest::newRow(name.toLatin1().constData()) << QString::fromLatin1(change) << search;
        }
    }
}

void TestCollectionLists::storeRows() {
    QFETCH(QString, change);
    QFETCH(QString, search);
    auto store = std::make_unique<VmUrlManager>(false);
    for (const VmURLPtr& link : Links(12))
        store->AppendUrl(link);
    VmURLListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const auto rows = [&] {
        VmURLList shown;
        for (int row = 0; row < model.rowCount(); ++row)
            shown.append(model.URLAt(row));
        return shown;
    };
    // A refill as the collection window makes it: only the added links when nothing else changed.
    const auto refill = [&] {
        // A negative count means the model cannot just extend what it shows from this store, so
        // the whole store is filtered again and handed over; otherwise only the positions from
        // considered to the end are filtered and appended. For example, twelve shown links and
        // three appended give considered 12 and added {12, 13, 14}.
        const qsizetype considered = model.StoreURLsConsidered(*store);
        if (considered < 0) {
            model.SetStoreURLs(*store, VmURLListModel::FilterPositions(store->URLs(), search, 0));
            return;
        }
        VmURLListModel::Positions added(size_t(store->URLs().size() - considered));
        std::iota(added.begin(), added.end(), int(considered));
        model.AppendStoreURLs(VmURLListModel::FilterPositions(store->URLs(), search, 0, &added));
    };
    refill();
    QCOMPARE(rows(), VmURLListModel::Filter(store->URLs(), search, 0));
    // The rows read the store's list in place: nothing else holds it, so adding copies nothing.
    QVERIFY(store->URLs().isDetached());

    const VmURLList before = rows();
    if (change == u"append") {
        for (const char* address : {"http://host/100", "http://host/200", "http://host/101"})
            store->AppendUrl(QString::fromLatin1(address));
    } else if (change == u"remove") {
        store->DeleteURL(store->URLs().at(1));
    } else if (change == u"empty") {
        store->DeleteAllURLs();
    } else if (change == u"edit") {
        // The edit rewrites a record already shown and then appends one, so this must not pass for
        // a plain append.
        store->URLs().at(2)->SetProperty(u"1"_s, u"http://host/21"_s);
        store->AppendUrl(u"http://host/102"_s);
    } else if (change == u"replace") {
        store->ReInitClass();
        store->AppendUrl(u"http://other/1"_s);
    } else {
        store.reset();
    }
    // Until the refill the rows show what they showed, records that stay alive whatever became of them.
    QCOMPARE(rows(), before);
    if (!store)
        return;
    // Only the pure append keeps a non-negative count; removing, emptying, editing and replacing
    // all take the full refill path.
    QCOMPARE(model.StoreURLsConsidered(*store) >= 0, change == u"append");
    refill();
    QCOMPARE(rows(), VmURLListModel::Filter(store->URLs(), search, 0));
    QVERIFY(store->URLs().isDetached());
}

// picture is the cache key of the row's main icon, chosen by scheme; mark is the cache key of the
// second icon, or 0 when the row has none.
void TestCollectionLists::urlRows_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<qint64>("picture");
    QTest::addColumn<qint64>("mark");

    const qint64 none = 0;
    QTest::newRow("file") << u"file:///tmp/a.txt"_s << VmPictures::hd16()->cacheKey() << none;
    QTest::newRow("mail") << u"mailto:a@b.c"_s << VmPictures::mail16()->cacheKey() << none;
    QTest::newRow("web") << u"http://a.b/"_s << VmPictures::web16()->cacheKey() << none;
    QTest::newRow("web media") << u"http://a.b/song.MP3"_s << VmPictures::web16()->cacheKey()
                               << VmPictures::music16()->cacheKey();
    QTest::newRow("web archive") << u"http://a.b/app.dmg"_s << VmPictures::web16()->cacheKey()
                                 << VmPictures::open16()->cacheKey();
    QTest::newRow("file media") << u"file:///m/clip.mov"_s << VmPictures::hd16()->cacheKey()
                                << VmPictures::music16()->cacheKey();
}

void TestCollectionLists::urlRows() {
    QFETCH(QString, address);
    VmURLListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const VmURLPtr link = Link(address, u"Title"_s);
    // The text "10-20-30" in property "6" comes back as the address column's foreground colour
    // QColor(10, 20, 30).
    link->SetProperty(u"6"_s, u"10-20-30"_s);
    model.SetURLs({link});
    QCOMPARE(model.index(0, 1).data().toString(), u"Title"_s);
    QCOMPARE(model.index(0, 2).data().toString(), address);
    QCOMPARE(model.index(0, 0).data().toString(), QString());
    QTEST(model.index(0, 0).data(Qt::DecorationRole).value<QPixmap>().cacheKey(), "picture");
    const QVariant mark = model.index(0, 0).data(VmListView::SecondIconRole);
    QTEST(mark.isValid() ? mark.value<QPixmap>().cacheKey() : qint64(0), "mark");
    QCOMPARE(model.index(0, 2).data(Qt::ForegroundRole).value<QColor>(), QColor(10, 20, 30));
    QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), u" "_s);
    QCOMPARE(model.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), u"URL"_s);
    // The row keeps its record after the store that held it is gone.
    QCOMPARE(model.URLAt(0), link);
}

VORL_TEST_MAIN(TestCollectionLists)
#include "TestCollectionLists.moc"
