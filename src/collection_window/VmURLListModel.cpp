#include "collection_window/VmURLListModel.h"

#include "core/VmSlices.h"
#include "widgets/VmListView.h"
#include "widgets/VmPictures.h"

#include <QPixmap>

#include <cstring>
#include <utility>

namespace {
// The picture of a row: file URLs, mail URLs, then everything else.
const QPixmap* RowPicture(const VmURL& url) {
    if (url.IsURLKind(3))
        return VmPictures::hd16();
    if (url.IsURLKind(5))
        return VmPictures::mail16();
    return VmPictures::web16();
}

// The mark beside it: media before archive; none for other links.
const QPixmap* SecondPicture(const VmURL& url) {
    if (url.IsURLKind(4))
        return VmPictures::music16();
    if (url.IsURLKind(1))
        return VmPictures::open16();
    return nullptr;
}
} // namespace

VmURLListModel::VmURLListModel(QObject* parent)
    : QAbstractTableModel(parent) {}

VmURLListModel::~VmURLListModel() {
    Unwatch();
}

std::optional<VmURLListModel::Positions> VmURLListModel::FilterPositions(const VmURLList& urls,
                                                                         const QString& searchText,
                                                                         int searchType,
                                                                         const Positions* within) {
    if (searchText.isEmpty() || searchType < SearchURL || searchType > SearchTag)
        return std::nullopt;
    // The needle is folded once; addresses and keywords come folded from their records.
    const QString needle = searchText.toCaseFolded();
    const auto matches = [&](const VmURL& url) {
        switch (searchType) {
        case SearchURL:
            return url.FoldedAddress().contains(needle);
        case SearchTitle:
            return url.PropertyView(QStringLiteral("3")).contains(searchText, Qt::CaseInsensitive);
        default:
            return url.FoldedKeywords().contains(needle);
        }
    };
    // The candidates are the positions a narrower search kept, else every record. Large lists are scanned
    // in slices on the pool's threads, each slice keeping its hits in order, so the rows come out in the
    // order a single pass gives.
    const qsizetype count = within ? qsizetype(within->size()) : urls.size();
    const auto positionAt = [&](qsizetype i) {
        return within ? qsizetype((*within)[size_t(i)]) : i;
    };
    // Writes the hits among [from, to) from `out` on; answers how many there were.
    const auto scan = [&](qsizetype from, qsizetype to, int* out) {
        int* const start = out;
        for (qsizetype i = from; i < to; ++i) {
            // A record and then its texts lie elsewhere in memory: both are asked for well before they are
            // read, so a scan of a million records waits on memory for a few of them rather than for each.
            if (i + 32 < to) {
                const qsizetype ahead = positionAt(i + 32);
                if (ahead < urls.size())
                    __builtin_prefetch(urls.at(ahead).get());
            }
            if (i + 16 < to) {
                const qsizetype ahead = positionAt(i + 16);
                if (ahead < urls.size())
                    urls.at(ahead)->PrefetchTexts();
            }
            const qsizetype position = positionAt(i);
            if (position < urls.size() && matches(*urls.at(position)))
                *out++ = int(position);
        }
        return size_t(out - start);
    };
    const qsizetype slices = VmSlices::Count(count);
    // Each slice keeps its hits where its candidates start in one buffer, and the slices' hits are then
    // closed up, so a large result is neither copied nor gathered from parts.
    Positions kept(static_cast<size_t>(count));
    std::vector<size_t> found(static_cast<size_t>(slices));
    VmSlices::Run(count, slices, [&](qsizetype slice, qsizetype from, qsizetype to) {
        found[size_t(slice)] = scan(from, to, kept.data() + from);
    });
    size_t total = found[0];
    for (qsizetype slice = 1; slice < slices; ++slice) {
        const size_t from = size_t(VmSlices::Start(count, slice, slices));
        std::memmove(kept.data() + total, kept.data() + from, found[size_t(slice)] * sizeof(int));
        total += found[size_t(slice)];
    }
    kept.resize(total);
    return kept;
}

VmURLList VmURLListModel::Filter(const VmURLList& urls, const QString& searchText, int searchType) {
    const std::optional<Positions> positions = FilterPositions(urls, searchText, searchType);
    if (!positions)
        return urls;
    VmURLList kept;
    kept.reserve(qsizetype(positions->size()));
    for (int position : *positions)
        kept.append(urls.at(position));
    return kept;
}

template <typename Apply> void VmURLListModel::Refill(int rows, const Apply& apply) {
    const int before = myRows;
    if (rows < before) {
        beginRemoveRows(QModelIndex(), rows, before - 1);
        apply();
        myRows = rows;
        endRemoveRows();
    } else if (rows > before) {
        beginInsertRows(QModelIndex(), before, rows - 1);
        apply();
        myRows = rows;
        endInsertRows();
    } else {
        apply();
    }
    const int kept = std::min(before, rows);
    if (kept > 0)
        Q_EMIT dataChanged(index(0, 0), index(kept - 1, 2));
}

void VmURLListModel::SetURLs(VmURLList urls, std::optional<Positions> positions) {
    const int rows = positions ? int(positions->size()) : int(urls.size());
    Refill(rows, [&] {
        Unwatch();
        myURLs = std::move(urls);
        myPositions = std::move(positions);
    });
}

void VmURLListModel::SetStoreURLs(VmUrlManager& store, std::optional<Positions> positions) {
    const int rows = positions ? int(positions->size()) : int(store.URLs().size());
    Refill(rows, [&] {
        if (myStore != &store) {
            Unwatch();
            store.AddWatcher(this);
            myStore = &store;
        }
        // The list the rows read until now may be the last copy of a store's list as it stood: it goes
        // once the rows read the new one.
        VmURLList former = std::exchange(myURLs, {});
        myStoreCount = store.URLs().size();
        myStoreGeneration = store.ListGeneration();
        myPositions = std::move(positions);
    });
}

qsizetype VmURLListModel::StoreURLsConsidered(const VmUrlManager& store) const {
    if (myStore != &store || store.ListGeneration() != myStoreGeneration)
        return -1;
    return myStoreCount;
}

void VmURLListModel::AppendStoreURLs(std::optional<Positions> positions) {
    Q_ASSERT(myStore && myStore->ListGeneration() == myStoreGeneration);
    Q_ASSERT(positions.has_value() == myPositions.has_value());
    const qsizetype count = myStore->URLs().size();
    const int added = positions ? int(positions->size()) : int(count - myStoreCount);
    Refill(myRows + added, [&] {
        if (positions)
            myPositions->insert(myPositions->end(), positions->cbegin(), positions->cend());
        myStoreCount = count;
    });
}

void VmURLListModel::URLListChanging(const VmUrlManager& store) {
    // The store is about to change its list: the rows keep the records they show, in a shared copy of the
    // list as it stands, until they are refilled. The store has forgotten this watcher already.
    Q_ASSERT(&store == myStore);
    myURLs = store.URLs();
    myStore = nullptr;
}

void VmURLListModel::Unwatch() {
    if (myStore)
        myStore->RemoveWatcher(this);
    myStore = nullptr;
}

VmURLPtr VmURLListModel::URLAt(int row) const {
    if (row < 0 || row >= myRows)
        return nullptr;
    return SourceURLs().at(myPositions ? (*myPositions)[size_t(row)] : row);
}

int VmURLListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : myRows;
}

int VmURLListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant VmURLListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const VmURL& url = *URLAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == 1)
            return url.GetProperty(QStringLiteral("3"));
        if (index.column() == 2)
            return url.GetProperty(QStringLiteral("1"));
        return QString();
    case Qt::ForegroundRole:
        if (index.column() > 0)
            return url.GetColorProperty(QStringLiteral("6"));
        return {};
    case Qt::DecorationRole:
        if (index.column() == 0) {
            if (const QPixmap* picture = RowPicture(url))
                return *picture;
        }
        return {};
    case VmListView::SecondIconRole:
        if (index.column() == 0) {
            if (const QPixmap* picture = SecondPicture(url))
                return *picture;
        }
        return {};
    default:
        return {};
    }
}

QVariant VmURLListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 2)
        return {};
    static const QString headings[] = {QStringLiteral(" "), QStringLiteral("Name"), QStringLiteral("URL")};
    return headings[section];
}

Qt::ItemFlags VmURLListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}
