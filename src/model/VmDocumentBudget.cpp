#include "model/VmDocumentBudget.h"

#include "model/VmURL.h"

#include <QLocale>

namespace {

VmDocumentBudget theNetworkBudget;

} // namespace

const VmDocumentBudget& VmDocumentBudget::Network() {
    return theNetworkBudget;
}

void VmDocumentBudget::SetNetwork(const VmDocumentBudget& budget) {
    theNetworkBudget = budget;
}

QString VmDocumentBudget::RefusalText() {
    const QLocale locale = QLocale::system();
    return QStringLiteral("This collection is too large to be opened from the network: Vorl opens at most "
                          "%1 links and %2 of text from there, taking at most %3 of memory.")
        .arg(locale.toString(theNetworkBudget.maxLinks),
             locale.formattedDataSize(theNetworkBudget.maxTextBytes, 0, QLocale::DataSizeTraditionalFormat),
             locale.formattedDataSize(theNetworkBudget.maxLinkBytes, 0, QLocale::DataSizeTraditionalFormat));
}

qint64 VmDocumentBudget::LinkBytes(const VmURL& link) {
    // The shared record's control block, two allocations' headers, the list's pointer and the index's slot.
    constexpr qint64 kPlace = 64;
    return qint64(link.MemoryBytes()) + kPlace;
}
