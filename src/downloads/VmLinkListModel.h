#pragma once

#include "downloads/VmLinkTable.h"

#include <QAbstractTableModel>

// The page analyser's link list over its link table: column 0 the check box, which is the table's mark of
// the row, column 1 the link. It shows the first rows of the table (none after the list was cleared for a
// new analysis, all once the page is in). Marks set by the program change in one pass over the table and
// reach the view as one change, so a selection filter costs one look at each row.
class VmLinkListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit VmLinkListModel(VmLinkTable& table, QObject* parent = nullptr);

    // Shows the first `rows` rows of the table.
    void ShowRows(qsizetype rows);
    qsizetype Rows() const { return myRows; }

    // Checks every shown row, or none.
    void SetAllChecked(bool checked);
    // Checks exactly the shown rows whose link `checked` accepts.
    template <typename Predicate> void SetCheckedWhere(const Predicate& checked);
    qsizetype CheckedCount() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

Q_SIGNALS:
    // The user changed a row's check box.
    void RowChecked(int row, bool checked);

private:
    void MarksChanged();

    VmLinkTable& myTable;
    qsizetype myRows = 0;
};

template <typename Predicate> void VmLinkListModel::SetCheckedWhere(const Predicate& checked) {
    myTable.SetCheckedWhere(myRows, checked);
    MarksChanged();
}
