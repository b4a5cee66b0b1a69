#include "model/VmDocumentBudget.h"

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
                          "%1 links and %2 of text from there.")
        .arg(locale.toString(theNetworkBudget.maxLinks),
             locale.formattedDataSize(theNetworkBudget.maxTextBytes, 0, QLocale::DataSizeTraditionalFormat));
}
