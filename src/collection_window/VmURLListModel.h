#pragma once

#include "model/VmURL.h"
#include "model/VmUrlManager.h"

#include <QAbstractTableModel>

#include <optional>
#include <vector>

// The rows of the collection window's URL list: the links of the current Smart Group that pass the search
// filter. The rows are positions in a list of links, so a keystroke over a million links copies no record
// references. That list is either the group's list, held by shared reference, so a reloaded store never
// leaves a row on a freed record, or, for a group of every link, the store's own list read in place, so
// adding a link copies no list: the store tells the model before that list changes other than by links
// added at the end, and the model then keeps a shared copy of the list as it stood until the next refill.
// Columns: 0 the row picture (file, mail or web) with a media or archive mark, 1 the title, 2 the address,
// both in the link's colour.
class VmURLListModel : public QAbstractTableModel, private VmUrlListWatcher {
    Q_OBJECT
public:
    enum SearchType { SearchURL = 0, SearchTitle = 1, SearchTag = 2 };

    // Positions in a list of links, ascending.
    using Positions = std::vector<int>;

    explicit VmURLListModel(QObject* parent = nullptr);
    ~VmURLListModel() override;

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
    // The same over the store's own link list, read in place from now on.
    void SetStoreURLs(VmUrlManager& store, std::optional<Positions> positions = std::nullopt);
    // When the rows read `store` in place and it has only grown since they were set: how many links it held
    // then (the first position the rows have not considered); -1 otherwise.
    qsizetype StoreURLsConsidered(const VmUrlManager& store) const;
    // Appends rows for the links added to the store since then, at `positions` (ascending, from the first
    // one not considered; every added link without positions); the other rows are overwritten in place.
    // Only while StoreURLsConsidered answers a count, and with positions exactly when the rows have them.
    void AppendStoreURLs(std::optional<Positions> positions = std::nullopt);

    // The list the rows come from and the rows' positions in it (nothing while every link is a row).
    const VmURLList& SourceURLs() const { return myStore ? myStore->URLs() : myURLs; }
    const std::optional<Positions>& RowPositions() const { return myPositions; }
    VmURLPtr URLAt(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void URLListChanging(const VmUrlManager& store) override;
    // Stops reading a store in place.
    void Unwatch();
    // Sets `rows` rows, `apply` making the new source current inside the model's change.
    template <typename Apply> void Refill(int rows, const Apply& apply);

    VmURLList myURLs;
    // The store whose list the rows read in place, if any; how many links and which list generation it had
    // when the rows were last brought in line with it.
    VmUrlManager* myStore = nullptr;
    qsizetype myStoreCount = 0;
    quint64 myStoreGeneration = 0;
    std::optional<Positions> myPositions;
    int myRows = 0;
};
