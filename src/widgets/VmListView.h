#pragma once

#include <QTableView>
#include <QTreeView>

class QAbstractItemView;

// Gives the view's cells whose text does not fit a tool tip with the whole text (cells whose model offers a
// tool tip of its own keep that one); a tip taller than the screen would hold is shortened to fit it.
void VmTipCutCells(QAbstractItemView* view);

// Paints the pale blue stripe of even rows (0, 2, 4 ...) across the whole width of a flat list, on the
// rows below its last entry as well, so that a list with few entries or none is striped all the way down.
// The rows are taken to be of one height.
void VmStripeAllRows(QAbstractItemView* view);

// The look both lists of the collection window share: rows 18 pixels high, even rows (0, 2, 4 ...) on a
// pale blue stripe under the selection highlight, in the first column a second, smaller picture right of the
// row's own picture when the model offers one (SecondIconRole), and tool tips on cut cells.
class VmListView : public QTreeView {
    Q_OBJECT
public:
    enum { SecondIconRole = Qt::UserRole + 100 };
    static constexpr int kRowHeight = 18;
    static QColor StripeColor() { return QColor(237, 243, 254); }

    explicit VmListView(QWidget* parent = nullptr);

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
};

// The same look for a flat list of very many rows, such as a collection's links: a table, whose rows cost
// nothing each to lay out, where a tree lays every row out again whenever one is added, which at a million
// rows takes longer than the adding. No grid, no row headings, whole rows selected, and the column headings
// as a tree shows them.
class VmFlatListView : public QTableView {
    Q_OBJECT
public:
    explicit VmFlatListView(QWidget* parent = nullptr);

    // The column headings, under the name a tree gives them.
    QHeaderView* header() const { return horizontalHeader(); }

protected:
    // Rows are what the user moves between: Left and Right do not walk the current cell across the columns,
    // and Home and End reach the first and last row.
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
};
