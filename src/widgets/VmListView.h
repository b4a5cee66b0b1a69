#pragma once

#include <QTreeView>

// The look both lists of the collection window share: rows 18 pixels high, even rows (0, 2, 4 ...) on a
// pale blue stripe under the selection highlight, and in the first column a second, smaller picture right
// of the row's own picture when the model offers one (SecondIconRole).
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
