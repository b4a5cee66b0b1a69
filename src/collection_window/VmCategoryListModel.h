#pragma once

#include <QAbstractItemModel>
#include <QColor>
#include <QHash>
#include <QList>

class VmUrlManager;

// The rows of the collection window's Smart Group list. A group named "folder/name" is listed under a
// folder row that opens to show the folder's groups; any other group has a row of its own. Each row carries
// a tag (TagRole), its identity for the window: a group's whole name, or for a folder row the folder name
// followed by "/". Names are compared without regard to case.
class VmCategoryListModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum { TagRole = Qt::UserRole };

    explicit VmCategoryListModel(QObject* parent = nullptr);

    // Rebuilds every row from the store's groups in their order. Answers the top-level row to select for
    // `current`, -1 for none; `current` follows the selections the rebuild makes, as the window's current
    // name does.
    int Rebuild(const VmUrlManager* store, QString& current);

    // The first group name field (before the first "/") and the second (up to the next "/").
    static QString FirstField(const QString& name);
    static QString SecondField(const QString& name);

    // Whether a top-level row shows that text (ignoring case).
    bool HasTopRowNamed(const QString& text) const;
    QString Tag(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Row {
        QString text;
        QString tag;
        bool folder = false;
        // Rows whose tag names a group are drawn in its colour, with the name's second field if it has one.
        bool namesGroup = false;
        QString paintedText;
        QColor colour;
        QList<Row> children;
    };
    const Row* RowOf(const QModelIndex& index) const;
    static Row MakeRow(const VmUrlManager* store, const QString& text, const QString& tag, bool folder);

    QList<Row> myRows;
    // Folded first-column text -> first top-level row showing it.
    QHash<QString, int> myRowByText;
};
