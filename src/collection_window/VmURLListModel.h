#pragma once

#include "model/VmURL.h"

#include <QAbstractTableModel>

#include <optional>
#include <vector>

// The rows of the collection window's URL list: the links of the current Smart Group that pass the search
// filter. The group's list is held by shared reference, so a reloaded store never leaves a row on a freed
// record, and the rows are positions in it, so a keystroke over a million links copies no record
// references. Columns: 0 the row picture (file, mail or web) with a media or archive mark, 1 the title,
// 2 the address, both in the link's colour.
class VmURLListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum SearchType { SearchURL = 0, SearchTitle = 1, SearchTag = 2 };

    // Positions in a list of links, ascending.
    using Positions = std::vector<int>;

    explicit VmURLListModel(QObject* parent = nullptr);

    // The positions of the links in `urls` that pass `searchText` (ignoring case) in the property of
    // `searchType`, looking only at the positions `within` when given (a longer search text only narrows);
    // nothing (every link) for an empty text or a search type other than 0, 1 and 2.
    static std::optional<Positions> FilterPositions(const VmURLList& urls, const QString& searchText,
                                                    int searchType, const Positions* within = nullptr);
    // The links themselves, in order.
    static VmURLList Filter(const VmURLList& urls, const QString& searchText, int searchType);

    // Brings the rows in line with the links of `urls` at `positions` (every link without positions): rows
    // that exist are overwritten, missing ones appended and surplus ones removed from the end, so views keep
    // their scroll position and no row is rebuilt twice.
    void SetURLs(VmURLList urls, std::optional<Positions> positions = std::nullopt);
    // The list the rows come from and the rows' positions in it (nothing while every link is a row).
    const VmURLList& SourceURLs() const { return myURLs; }
    const std::optional<Positions>& RowPositions() const { return myPositions; }
    VmURLPtr URLAt(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    VmURLList myURLs;
    std::optional<Positions> myPositions;
    int myRows = 0;
};
