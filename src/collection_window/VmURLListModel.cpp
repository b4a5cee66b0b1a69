#include "collection_window/VmURLListModel.h"

#include "widgets/VmListView.h"
#include "widgets/VmPictures.h"

#include <QPixmap>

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

VmURLList VmURLListModel::Filter(const VmURLList& urls, const QString& searchText, int searchType) {
    if (searchText.isEmpty() || searchType < SearchURL || searchType > SearchTag)
        return urls;
    // The needle is folded once; addresses and keywords come folded from their records.
    const QString needle = searchText.toCaseFolded();
    VmURLList kept;
    kept.reserve(urls.size());
    for (const VmURLPtr& url : urls) {
        bool match = false;
        switch (searchType) {
        case SearchURL:
            match = url->FoldedAddress().contains(needle);
            break;
        case SearchTitle:
            match = url->GetProperty(QStringLiteral("3")).contains(searchText, Qt::CaseInsensitive);
            break;
        default:
            match = url->FoldedKeywords().contains(needle);
            break;
        }
        if (match)
            kept.append(url);
    }
    return kept;
}

void VmURLListModel::SetURLs(VmURLList urls) {
    const int before = int(myURLs.size());
    const int after = int(urls.size());
    if (after < before) {
        beginRemoveRows(QModelIndex(), after, before - 1);
        myURLs = std::move(urls);
        endRemoveRows();
    } else if (after > before) {
        beginInsertRows(QModelIndex(), before, after - 1);
        myURLs = std::move(urls);
        endInsertRows();
    } else {
        myURLs = std::move(urls);
    }
    const int kept = std::min(before, after);
    if (kept > 0)
        Q_EMIT dataChanged(index(0, 0), index(kept - 1, 2));
}

int VmURLListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(myURLs.size());
}

int VmURLListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant VmURLListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const VmURL& url = *myURLs.at(index.row());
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
