/*
 * Reads a collection document from a file on a pool thread and delivers the result on the event
 * loop through a watcher parented to the caller's context. FailureText and ShowFailure then turn a
 * failed result into what the user is told.
 */
#include "netdisk/VmNetworkDocument.h"

#include "core/VmTools.h"
#include "core/VmWorkPool.h"
#include "model/VmMessageBox.h"
#include "model/VmUrlManager.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <new>

namespace VmNetworkDocument {

QObject* Start(const QString& path, const VmDocumentBudget& budget, QObject* context,
               std::function<void(Result&)> done, std::shared_ptr<void> keep) {
    // Parenting to context ties the watcher's lifetime to it, so deleting either one drops the
    // connection and done never runs.
    auto* watcher = new QFutureWatcher<Result>(context);
    QObject::connect(watcher, &QFutureWatcher<Result>::finished, context, [watcher, done = std::move(done)] {
        // takeResult moves the result out, which Result needs because its unique_ptr member cannot
        // be copied.
        Result result = watcher->future().takeResult();
        watcher->deleteLater();
        done(result);
    });
    watcher->setFuture(QtConcurrent::run(VmWorkPool(), [path, budget, keep = std::move(keep)]() mutable {
        Result result;
        result.budget = budget;
        try {
            auto store = std::make_unique<VmUrlManager>(false);
            result.outcome = store->ReadFromFile(QFileInfo(path), &result.budget, &result.refusal);
            if (result.outcome == VmDocumentOutcome::Read) {
                // Only a Read outcome keeps the store; otherwise it is freed when this scope ends.
                result.store = std::move(store);
            }
        } catch (const std::bad_alloc&) {
            result.outcome = VmDocumentOutcome::TooLarge;
            result.refusal = {VmDocumentRefusal::Limit::Memory};
        }
        // The folder held by keep is released on the pool thread as soon as reading ends, before
        // done runs.
        keep.reset();
        return result;
    }));
    return watcher;
}

QString FailureText(const Result& result) {
    switch (result.outcome) {
    case VmDocumentOutcome::NotACollection:
        return QStringLiteral("This is not a Vorl collection.");
    case VmDocumentOutcome::TooLarge:
        return result.budget.RefusalText(result.refusal);
    case VmDocumentOutcome::Unreadable:
    // Both outcomes fall through to the disk-problem text.
    case VmDocumentOutcome::Read:
        break;
    }
    return QStringLiteral("Due to a disk related problem, Vorl failed to complete the operation.");
}

void ShowFailure(const Result& result) {
    if (result.outcome == VmDocumentOutcome::Unreadable) {
        VmTools::ReportFileProblem();
        return;
    }
    VmShowMessageBox(FailureText(result));
}

} // namespace VmNetworkDocument
