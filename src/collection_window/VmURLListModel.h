#pragma once

#include "model/VmURL.h"

#include <QAbstractTableModel>

// The rows of the collection window's URL list: the links of the current Smart Group that pass the search
// filter, held by shared reference so a reloaded store never leaves a row on a freed record. Columns: 0 the
// row picture (file, mail or web) with a media or archive mark, 1 the title, 2 the address, both in the
// link's colour.
class VmURLListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum SearchType { SearchURL = 0, SearchTitle = 1, SearchTag = 2 };

    explicit VmURLListModel(QObject* parent = nullptr);

    // The links that pass `searchText` (ignoring case) in the property of `searchType`; every link for an
    // empty text or a search type other than 0, 1 and 2. Order is kept.
    static VmURLList Filter(const VmURLList& urls, const QString& searchText, int searchType);

    // Brings the rows in line with `urls`: rows that exist are overwritten, missing ones appended and
    // surplus ones removed from the end, so views keep their scroll position and no row is rebuilt twice.
    void SetURLs(VmURLList urls);
    const VmURLList& URLs() const { return myURLs; }
    VmURLPtr URLAt(int row) const { return row >= 0 && row < myURLs.size() ? myURLs.at(row) : nullptr; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    VmURLList myURLs;
};
