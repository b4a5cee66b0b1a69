#pragma once

#include <QAbstractItemView>
#include <QStringList>
#include <QTest>
#include <QWidget>

// The folder listing of a network-disk window ("IDiskListBox") as a user sees and clicks it: its rows' names
// and a click on a row.
namespace VmDiskListing {

inline QAbstractItemView* View(QWidget* window) {
    return window->findChild<QAbstractItemView*>(QStringLiteral("IDiskListBox"));
}

inline int Count(QWidget* window) {
    return View(window)->model()->rowCount();
}

inline QString Name(QWidget* window, int row) {
    const QAbstractItemModel* model = View(window)->model();
    return model->data(model->index(row, 0)).toString();
}

inline QStringList Names(QWidget* window) {
    QStringList names;
    for (int row = 0; row < Count(window); ++row) {
        names.append(Name(window, row));
    }
    return names;
}

// Where the row lies in the list's viewport.
inline QRect RowRect(QWidget* window, int row) {
    QAbstractItemView* view = View(window);
    return view->visualRect(view->model()->index(row, 0));
}

// A click on the row, or a double click.
inline void ClickRow(QWidget* window, int row, bool twice = false) {
    QAbstractItemView* view = View(window);
    view->scrollTo(view->model()->index(row, 0));
    const QPoint place = RowRect(window, row).center();
    if (twice) {
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, place);
    } else {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, place);
    }
}

} // namespace VmDiskListing
