/*
 * Turns the store's flat list of group names into a two-level tree for a view. Rebuild walks the
 * groups twice: first it makes one top row per plain name and one folder row per distinct folder
 * name, then it hangs each slashed name under its folder row. All rows and the case-folded text
 * lookup live in myRows and myRowByText, which are replaced wholesale inside a model reset. Each
 * index records its level in its internal id, and RowOf decodes that id for data, flags and Tag.
 */
#include "collection_window/VmCategoryListModel.h"

#include "model/VmUrlManager.h"
#include "widgets/VmPictures.h"

VmCategoryListModel::VmCategoryListModel(QObject* parent)
    : QAbstractItemModel(parent) {}

// Example: "Work/Mail/Old" gives "Work"; a name without a slash comes back whole.
QString VmCategoryListModel::FirstField(const QString& name) {
    const qsizetype slash = name.indexOf(u'/');
    return slash < 0 ? name : name.left(slash);
}

// Example: "Work/Mail/Old" gives "Mail"; both "Work/" and "Work" give an empty string.
QString VmCategoryListModel::SecondField(const QString& name) {
    const qsizetype slash = name.indexOf(u'/');
    if (slash < 0)
        return QString();
    const qsizetype next = name.indexOf(u'/', slash + 1);
    return name.mid(slash + 1, next < 0 ? -1 : next - slash - 1);
}

VmCategoryListModel::Row VmCategoryListModel::MakeRow(const VmUrlManager* store, const QString& text,
                                                      const QString& tag, bool folder) {
    Row row;
    row.text = text;
    row.tag = tag;
    row.folder = folder;
    // A row is coloured only when the store answers a group for its tag; paintedText falls back to
    // the whole tag when the tag has no second field.
    if (const VmCategoryPtr group = store->GetCategoryByName(tag)) {
        row.namesGroup = true;
        row.colour = group->GetColorProperty(QStringLiteral("4"));
        const QString second = SecondField(tag);
        row.paintedText = second.isEmpty() ? tag : second;
    }
    return row;
}

int VmCategoryListModel::Rebuild(const VmUrlManager* store, QString& current) {
    beginResetModel();
    myRows.clear();
    myRowByText.clear();
    int selected = -1;
    if (store) {
        QString foldedCurrent = current.toCaseFolded();
        // The loop runs up to last inclusive, so the store's count is used as the highest index.
        const int last = store->GetNrOfCategories();
        for (int i = 0; i <= last; ++i) {
            const QString name = store->GetCategoryUsingIndex(i)->GetProperty(QStringLiteral("1"));
            const QString first = FirstField(name);
            // A name counts as in a folder only when text follows its first slash, so "Work/" gets
            // a plain row of its own.
            const bool inFolder = !SecondField(name).isEmpty();
            int row = -1;
            if (inFolder) {
                const QString folded = first.toCaseFolded();
                // Folder names are matched case-folded, so "Work/A" and "work/B" share one folder
                // row, which keeps the spelling seen first.
                row = int(myRowByText.value(folded, -1));
                if (row < 0) {
                    row = int(myRows.size());
                    myRows.append(MakeRow(store, first, first + u'/', true));
                    myRowByText.insert(folded, row);
                }
            } else {
                row = int(myRows.size());
                myRows.append(MakeRow(store, name, name, false));
                const QString folded = name.toCaseFolded();
                // Duplicate plain names each still get a row, but the lookup keeps the position of
                // the first.
                if (!myRowByText.contains(folded))
                    myRowByText.insert(folded, row);
            }
            // Selecting makes that row's tag the current name at once, so later groups compare with it.
            if (name.toCaseFolded() == foldedCurrent) {
                // Example: with current "Work/A", the Work folder row is selected and current
                // becomes "Work/"; a later group named exactly "work/" then takes the selection.
                selected = row;
                current = myRows.at(row).tag;
                foldedCurrent = current.toCaseFolded();
            }
        }
        // A folder row opens to every group whose name begins with the folder name and "/".
        for (int i = 0; i <= last; ++i) {
            const QString name = store->GetCategoryUsingIndex(i)->GetProperty(QStringLiteral("1"));
            if (!name.contains(u'/'))
                continue;
            // Children are attached only when the looked-up top row is a folder row.
            const int row = int(myRowByText.value(FirstField(name).toCaseFolded(), -1));
            if (row >= 0 && myRows.at(row).folder)
                myRows[row].children.append(MakeRow(store, SecondField(name), name, false));
        }
    }
    endResetModel();
    return selected;
}

bool VmCategoryListModel::HasTopRowNamed(const QString& text) const {
    return myRowByText.contains(text.toCaseFolded());
}

QString VmCategoryListModel::Tag(const QModelIndex& index) const {
    const Row* row = RowOf(index);
    return row ? row->tag : QString();
}

const VmCategoryListModel::Row* VmCategoryListModel::RowOf(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this)
        return nullptr;
    // Id 0 marks a top row; any other id is the folder's row plus one, as index() sets it, so id 3
    // means a child of top row 2.
    const quintptr parentRow = index.internalId();
    if (parentRow == 0)
        return index.row() < myRows.size() ? &myRows.at(index.row()) : nullptr;
    const qsizetype top = qsizetype(parentRow - 1);
    if (top >= myRows.size() || index.row() >= myRows.at(top).children.size())
        return nullptr;
    return &myRows.at(top).children.at(index.row());
}

QModelIndex VmCategoryListModel::index(int row, int column, const QModelIndex& parent) const {
    if (!hasIndex(row, column, parent))
        return {};
    // Top-level rows carry 0, children the number of their folder row plus one.
    return createIndex(row, column, parent.isValid() ? quintptr(parent.row() + 1) : quintptr(0));
}

QModelIndex VmCategoryListModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == 0)
        return {};
    // The parent is rebuilt from the child's id alone: id 3 gives top row 2 in column 0.
    return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

int VmCategoryListModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return int(myRows.size());
    // Only column 0 of a top row has children; a child index has a nonzero id and so no rows of
    // its own, which keeps the tree at two levels.
    if (parent.column() != 0 || parent.internalId() != 0)
        return 0;
    const Row* row = RowOf(parent);
    return row ? int(row->children.size()) : 0;
}

int VmCategoryListModel::columnCount(const QModelIndex&) const {
    return 1;
}

bool VmCategoryListModel::hasChildren(const QModelIndex& parent) const {
    return rowCount(parent) > 0;
}

QVariant VmCategoryListModel::data(const QModelIndex& index, int role) const {
    const Row* row = RowOf(index);
    if (!row)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // Group rows show paintedText, for example "Mail" for a group named "Work/Mail"; other
        // rows show their stored text.
        return row->namesGroup ? row->paintedText : row->text;
    case Qt::ForegroundRole:
        return row->namesGroup ? QVariant(row->colour) : QVariant();
    case Qt::DecorationRole:
        // Only folder rows get the folder picture, and only when that picture is available.
        if (row->folder) {
            if (const QPixmap* picture = VmPictures::foldr16())
                return *picture;
        }
        return {};
    case TagRole:
        return row->tag;
    default:
        return {};
    }
}

QVariant VmCategoryListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return QStringLiteral("Smart Groups");
    return {};
}

Qt::ItemFlags VmCategoryListModel::flags(const QModelIndex& index) const {
    if (!RowOf(index))
        return Qt::NoItemFlags;
    // Every row that RowOf can resolve is selectable, folder rows included.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
