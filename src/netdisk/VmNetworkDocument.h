#pragma once

#include "model/VmDocumentBudget.h"

#include <QString>

#include <functional>
#include <memory>

class QObject;
class VmUrlManager;

// A collection document that came from the network (the disk, the public collections), read within the
// budget of the window that asked (the program's windows read within VmDocumentBudget::Network()) into a new
// collection on a thread of the pool, so that window stays responsive while it is parsed; the result comes
// back on the event loop.
namespace VmNetworkDocument {

struct Result {
    VmDocumentOutcome outcome = VmDocumentOutcome::Unreadable;
    // The limit a document too large broke, of the budget it was read within.
    VmDocumentRefusal refusal;
    VmDocumentBudget budget;
    // The collection read, when the outcome is Read.
    std::unique_ptr<VmUrlManager> store;
};

// Starts reading the file within the budget; `done` runs on the event loop once the document was read, unless
// `context` or the returned reading was deleted first. `keep` lives until the file was read (the folder that
// holds it).
QObject* Start(const QString& path, const VmDocumentBudget& budget, QObject* context,
               std::function<void(Result&)> done, std::shared_ptr<void> keep = {});
// What the user is told for a reading that did not end in a collection: "This is not a Vorl collection.",
// the budget's refusal naming the limit broken, or the disk-problem text.
QString FailureText(const Result& result);
void ShowFailure(const Result& result);

} // namespace VmNetworkDocument
