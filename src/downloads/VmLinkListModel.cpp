/*
 * Presents the first myRows rows of a VmLinkTable to a Qt view as two columns, a check box and the
 * link, reading and writing the table's marks in place. ShowRows resets the model whenever the
 * shown count changes. Bulk marking goes through the table and is announced by MarksChanged as one
 * dataChanged over column 0, while setData marks a single row and also emits RowChecked.
 */
#include "downloads/VmLinkListModel.h"

#include <algorithm>

using namespace Qt::StringLiterals;

VmLinkListModel::VmLinkListModel(VmLinkTable& table, QObject* parent)
    : QAbstractTableModel(parent)
    , myTable(table) {}

void VmLinkListModel::ShowRows(qsizetype rows) {
    beginResetModel();
    // Clamped to the table's size, so asking for 500 rows of a 300-row table shows 300, and every
    // shown row index stays valid for the table.
    myRows = std::min(rows, myTable.Count());
    endResetModel();
}

void VmLinkListModel::SetAllChecked(bool checked) {
    myTable.SetCheckedAll(myRows, checked);
    MarksChanged();
}

qsizetype VmLinkListModel::CheckedCount() const {
    return myTable.CheckedCount(myRows);
}

void VmLinkListModel::MarksChanged() {
    if (myRows > 0) {
        // Skipped when no rows are shown, since index(-1, 0) would be an invalid end of the range.
        Q_EMIT dataChanged(index(0, 0), index(int(myRows) - 1, 0), {Qt::CheckStateRole});
    }
}

int VmLinkListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(myRows);
}

int VmLinkListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant VmLinkListModel::data(const QModelIndex& index, int role) const {
    // Rows past myRows may exist in the table but are not shown, so they yield no data.
    if (!index.isValid() || index.row() >= myRows) {
        return {};
    }
    if (index.column() == 0 && role == Qt::CheckStateRole) {
        return myTable.IsCheckedAt(index.row()) ? Qt::Checked : Qt::Unchecked;
    }
    if (index.column() == 1 && role == Qt::DisplayRole) {
        return myTable.LinkAt(index.row());
    }
    return {};
}

QVariant VmLinkListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    return section == 0 ? u" "_s : u"URLs"_s;
}

Qt::ItemFlags VmLinkListModel::flags(const QModelIndex& index) const {
    // A flat list: saying so spares the view a look-up per row when it lays out a million rows.
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (!index.isValid()) {
        return flags;
    }
    flags |= Qt::ItemNeverHasChildren;
    if (index.column() == 0) {
        flags |= Qt::ItemIsUserCheckable;
    }
    return flags;
}

bool VmLinkListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.row() >= myRows || index.column() != 0 || role != Qt::CheckStateRole) {
        return false;
    }
    // Any value other than Qt::Checked, Qt::PartiallyChecked included, clears the mark.
    const bool checked = value.toInt() == Qt::Checked;
    myTable.SetCheckedAt(index.row(), checked);
    Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
    // Only this edit path emits RowChecked; SetAllChecked and SetCheckedWhere do not.
    Q_EMIT RowChecked(index.row(), checked);
    return true;
}
