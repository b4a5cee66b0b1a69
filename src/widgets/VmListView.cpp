#include "widgets/VmListView.h"

#include "widgets/VmShortText.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace {
// Answers a view's tool-tip requests for cells whose text is cut off, and shows the model's own tool tips,
// each as much of it as the screen holds.
class VmCutCellTips : public QObject {
public:
    explicit VmCutCellTips(QAbstractItemView* view)
        : QObject(view)
        , myView(view) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip)
            return QObject::eventFilter(watched, event);
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = myView->indexAt(help->pos());
        if (!index.isValid())
            return QObject::eventFilter(watched, event);
        const QVariant own = index.data(Qt::ToolTipRole);
        const QRect cell = myView->visualRect(index);
        QString text = own.toString();
        if (!own.isValid()) {
            text = index.data(Qt::DisplayRole).toString();
            if (NeededWidth(index, cell) <= cell.width())
                text.clear();
        }
        if (text.isEmpty()) {
            QToolTip::hideText();
            return true;
        }
        QToolTip::showText(help->globalPos(), VmTipThatFits(text, help->globalPos()), myView->viewport(),
                           cell);
        return true;
    }

private:
    // The width the cell's delegate asks for to show all of it.
    int NeededWidth(const QModelIndex& index, const QRect& cell) const {
        QStyleOptionViewItem option;
        option.initFrom(myView);
        option.rect = cell;
        option.widget = myView;
        option.decorationSize = myView->iconSize();
        return myView->itemDelegateForIndex(index)->sizeHint(option, index).width();
    }

    QAbstractItemView* myView;
};

class VmRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), VmListView::kRowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        const QVariant second = index.data(VmListView::SecondIconRole);
        if (!second.isValid())
            return;
        const QPixmap picture = second.value<QPixmap>();
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const QRect decoration = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &item, widget);
        const int left = decoration.isValid() ? decoration.right() + 3 : option.rect.left() + 2;
        const int top = option.rect.top() + (option.rect.height() - picture.height()) / 2;
        painter->drawPixmap(left, top, picture);
    }
};

// Rows of a flat list: the stripe under even rows, then the row's own painting.
class VmStripedRowDelegate : public VmRowDelegate {
public:
    using VmRowDelegate::VmRowDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (index.row() % 2 == 0)
            painter->fillRect(option.rect, VmListView::StripeColor());
        VmRowDelegate::paint(painter, option, index);
    }
};
} // namespace

VmListView::VmListView(QWidget* parent)
    : QTreeView(parent) {
    setItemDelegate(new VmRowDelegate(this));
    setUniformRowHeights(true);
    setIconSize(QSize(16, 16));
    setAllColumnsShowFocus(true);
    setFrameShape(QFrame::StyledPanel);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    VmTipCutCells(this);
}

VmFlatListView::VmFlatListView(QWidget* parent)
    : QTableView(parent) {
    setItemDelegate(new VmStripedRowDelegate(this));
    setIconSize(QSize(16, 16));
    setShowGrid(false);
    setWordWrap(false);
    setTabKeyNavigation(false);
    setCornerButtonEnabled(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::StyledPanel);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    QHeaderView* rows = verticalHeader();
    rows->hide();
    rows->setMinimumSectionSize(1);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(VmListView::kRowHeight);
    QHeaderView* columns = horizontalHeader();
    columns->setStretchLastSection(true);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    columns->setHighlightSections(false);
    columns->setSectionsClickable(false);
    VmTipCutCells(this);
}

QModelIndex VmFlatListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    if (cursorAction == MoveLeft || cursorAction == MoveRight) {
        return currentIndex();
    }
    // Home and End go to the first and last row, as in a list; a table would only walk to the row's first
    // or last cell. The keys' modifiers still decide what happens to the selection (Shift extends it).
    if (cursorAction == MoveHome || cursorAction == MoveEnd) {
        const int rows = model() ? model()->rowCount(rootIndex()) : 0;
        if (rows == 0) {
            return QModelIndex();
        }
        const int column = currentIndex().isValid() ? currentIndex().column() : 0;
        return model()->index(cursorAction == MoveHome ? 0 : rows - 1, column, rootIndex());
    }
    return QTableView::moveCursor(cursorAction, modifiers);
}

void VmTipCutCells(QAbstractItemView* view) {
    view->viewport()->installEventFilter(new VmCutCellTips(view));
}

namespace {
// Paints the stripes on a view's viewport before the view paints its rows over them.
class VmAllRowStripes : public QObject {
public:
    explicit VmAllRowStripes(QAbstractItemView* view)
        : QObject(view)
        , myView(view) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched == myView->viewport())
            Paint(static_cast<QPaintEvent*>(event)->rect());
        return QObject::eventFilter(watched, event);
    }

private:
    void Paint(const QRect& dirty) const {
        // The first row gives the rows' height and where row 0 lies, scrolled or not; an empty list stripes
        // rows as high as a line of its text would be.
        const QAbstractItemModel* model = myView->model();
        const QModelIndex first = model ? model->index(0, 0, myView->rootIndex()) : QModelIndex();
        const QRect firstRect = first.isValid() ? myView->visualRect(first) : QRect();
        const int height = firstRect.height() > 0
                               ? firstRect.height()
                               : std::max(myView->fontMetrics().height() + 4, myView->iconSize().height());
        const int origin = firstRect.height() > 0 ? firstRect.top() : 0;
        const int width = myView->viewport()->width();
        QPainter painter(myView->viewport());
        // From the first even row at or above the dirty area down to its bottom.
        int row = std::max((dirty.top() - origin) / height - 1, 0);
        for (row -= row % 2;; row += 2) {
            const QRect band(0, origin + row * height, width, height);
            if (band.top() > dirty.bottom())
                break;
            if (band.intersects(dirty))
                painter.fillRect(band, VmListView::StripeColor());
        }
    }

    QAbstractItemView* myView;
};
} // namespace

void VmStripeAllRows(QAbstractItemView* view) {
    view->viewport()->installEventFilter(new VmAllRowStripes(view));
}

void VmListView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    // Uniform heights make the visible row number a division; expanded children count as rows too.
    const int visibleRow = (option.rect.top() + verticalOffset()) / kRowHeight;
    if (visibleRow % 2 == 0)
        painter->fillRect(QRect(0, option.rect.top(), viewport()->width(), option.rect.height()),
                          StripeColor());
    QTreeView::drawRow(painter, option, index);
}

void VmListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                             const QList<int>& roles) {
    // Rows of one height cache nothing per row and the lists have no editors, so a change to more rows
    // than a screen holds only needs a repaint; the base class visits every changed row, which a refill
    // of a million links cannot afford.
    if (uniformRowHeights() && topLeft.isValid() && bottomRight.isValid() &&
        topLeft.parent() == bottomRight.parent() && bottomRight.row() - topLeft.row() > 256) {
        viewport()->update();
        return;
    }
    QTreeView::dataChanged(topLeft, bottomRight, roles);
}
