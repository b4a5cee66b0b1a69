#pragma once

#include "collection_window/WorkplaceWindow.h"
#include "model/VmUrlManager.h"
#include "support/VmPlatformRecorders.h"
#include "support/VmRecordingWorkplaceServices.h"
#include "support/VmScriptedDialogs.h"
#include "support/VmTestWorkplaceHost.h"

#include <QPair>
#include <QStringList>

#include <memory>
#include <optional>

// Collection windows for command tests: stores made from addresses, opened windows, row selection, and
// taking every collection window away after a test.
namespace VmWorkplaceFixture {
// A collection holding the addresses (in order) and "All URLs" plus the groups given as (name, URL
// filter), not marked changed.
std::unique_ptr<VmUrlManager> Store(const QStringList& addresses,
                                    const QList<QPair<QString, QString>>& groups = {});
// "http://host/0" ... "http://host/<count - 1>".
QStringList NumberedAddresses(int count);
// A window on the store, shown, opened and showing its first group; a remote one reads its peer's texts
// within the budget given, or, without one, within the budget the program's windows have.
WorkplaceWindow* Open(std::unique_ptr<VmUrlManager> store, const QString& site = QString(),
                      const std::optional<VmDocumentBudget>& peerBudget = std::nullopt);
void SelectURLRows(WorkplaceWindow* window, const QList<int>& rows);
// A top-level row of the Smart Group list; -1 clears the selection.
void SelectGroupRow(WorkplaceWindow* window, int row);
// The addresses of the collection, in order.
QStringList Addresses(const VmUrlManager& store);
// The URL list's addresses, top to bottom.
QStringList RowAddresses(WorkplaceWindow* window);
// The captions of the window's contextual menu as built, "-" for a separator.
QStringList MenuCaptions(WorkplaceWindow* window);
void DeleteAllWorkplaces();
} // namespace VmWorkplaceFixture

// What a collection-window command test stands in for, installed for its lifetime: the hub, the later
// subsystems, the message dialogs and the URL opener, with the editors registered. Going, it takes every
// collection window with it and drops the scripts of the editors and the value prompt.
struct VmWorkplaceScene {
    VmWorkplaceScene();
    ~VmWorkplaceScene();
    VmWorkplaceScene(const VmWorkplaceScene&) = delete;
    VmWorkplaceScene& operator=(const VmWorkplaceScene&) = delete;

    VmTestWorkplaceHost host;
    VmRecordingWorkplaceServices services;
    VmScriptedDialogs dialogs;
    VmUrlOpenerRecorder opener;
};
