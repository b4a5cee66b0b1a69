/*
 * Builds the collection windows that command tests act on, and takes them away again. Store makes
 * a store from addresses and groups and reloads it from its texts. Open shows a window on the
 * store and opens it. The Select functions drive the list views' selection models, and the
 * remaining functions read addresses and menu captions back. VmWorkplaceScene registers the
 * editors when it is made and deletes every collection window when it goes, so no window outlives
 * the scene.
 */
#include "support/VmWorkplaceFixture.h"

#include "collection_window/CatEdWindow.h"
#include "collection_window/URLEdWindow.h"
#include "collection_window/ValueRequestWindow.h"
#include "collection_window/VmCategoryListModel.h"
#include "collection_window/VmURLListModel.h"
#include "collection_window/VmWorkplaceServices.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMenu>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace VmWorkplaceFixture {

std::unique_ptr<VmUrlManager> Store(const QStringList& addresses,
                                    const QList<QPair<QString, QString>>& groups) {
    VmUrlManager built(false);
    for (const QString& address : addresses)
        built.SafeAppendUrl(std::make_shared<VmURL>(address));
    for (const auto& [name, filter] : groups)
        built.AddCategory(std::make_shared<VmCategory>(name, filter, QString()));
    // Read back through the sharing texts, so the store starts unchanged.
    QString urls;
    QString categories;
    // SaveToString fills both strings through its reference arguments. LoadFromString then builds
    // a fresh store from them, and that fresh store is the one returned.
    built.SaveToString(urls, categories);
    auto store = std::make_unique<VmUrlManager>(false);
    store->LoadFromString(urls, categories);
    return store;
}

QStringList NumberedAddresses(int count) {
    QStringList addresses;
    for (int i = 0; i < count; ++i)
        addresses << u"http://host/"_s + QString::number(i);
    return addresses;
}

WorkplaceWindow* Open(std::unique_ptr<VmUrlManager> store, const QString& site,
                      const std::optional<VmDocumentBudget>& peerBudget) {
    // Only the peer-budget constructor is given a budget; without one, the window is made without
    // a budget argument.
    auto* window = peerBudget ? new WorkplaceWindow(std::move(store), site, *peerBudget)
                              : new WorkplaceWindow(std::move(store), site);
    // The window is shown and activated before Event_Open runs.
    window->show();
    window->activateWindow();
    window->Event_Open();
    return window;
}

void SelectURLRows(WorkplaceWindow* window, const QList<int>& rows) {
    auto* list = window->findChild<QAbstractItemView*>(u"URLListBox"_s);
    // Clearing first makes the given rows replace any earlier selection, so an empty list leaves
    // nothing selected. Each row is selected whole, through its column 0 index.
    list->selectionModel()->clearSelection();
    for (int row : rows)
        list->selectionModel()->select(window->URLModel()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void SelectGroupRow(WorkplaceWindow* window, int row) {
    auto* list = window->findChild<QAbstractItemView*>(u"CatListBox"_s);
    // A negative row clears the selection. Otherwise ClearAndSelect selects the row alone and
    // makes it current as well.
    if (row < 0)
        list->selectionModel()->clearSelection();
    else
        list->selectionModel()->setCurrentIndex(window->CategoryModel()->index(row, 0),
                                                QItemSelectionModel::ClearAndSelect);
}

QStringList Addresses(const VmUrlManager& store) {
    QStringList addresses;
    // Reads the store's own order. RowAddresses below reads the window's URL model instead, row by
    // row from the top.
    for (const VmURLPtr& url : store.URLs())
        addresses << url->GetProperty(u"1"_s);
    return addresses;
}

QStringList RowAddresses(WorkplaceWindow* window) {
    QStringList addresses;
    for (int row = 0; row < window->URLModel()->rowCount(); ++row)
        addresses << window->URLModel()->URLAt(row)->GetProperty(u"1"_s);
    return addresses;
}

QStringList MenuCaptions(WorkplaceWindow* window) {
    QStringList captions;
    // Reads SharedCMM's actions as they stand when called; each separator becomes "-".
    for (const QAction* item : window->SharedCMM()->actions())
        captions << (item->isSeparator() ? u"-"_s : item->text());
    return captions;
}

void DeleteAllWorkplaces() {
    // Deleting a window takes its drawer with it, so collect the windows first.
    QList<QPointer<WorkplaceWindow>> windows;
    // qobject_cast gives null for top-level widgets that are not collection windows, so only
    // collection windows are collected.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<WorkplaceWindow*>(widget))
            windows.append(window);
    }
    // A QPointer turns null when an earlier delete has already taken its window, and deleting null
    // does nothing.
    for (const QPointer<WorkplaceWindow>& window : windows)
        delete window.data();
}

} // namespace VmWorkplaceFixture

VmWorkplaceScene::VmWorkplaceScene() {
    // The editors are registered before any window of the test is opened.
    VmInstallWorkplaceEditors();
}

VmWorkplaceScene::~VmWorkplaceScene() {
    // A destructor's body runs before its members are destroyed, so the windows go while the host,
    // services, dialogs and opener are still installed.
    VmWorkplaceFixture::DeleteAllWorkplaces();
}
