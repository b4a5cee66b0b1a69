/*
 * Checks the size limits for collection documents that come from the network, and words the
 * message shown when a document is refused. Network() hands out one shared budget holding the
 * default figures. AdmitsText tests the inflated text of the links' and Smart Groups' members, and
 * records the first limit broken in a VmDocumentRefusal. LinkMarkupAllowed raises the markup limit
 * as the text beside it shrinks. RefusalText turns a refusal into the user's sentence, quoting the
 * budget's own figures. LinkBytes gives the memory charge of one link against maxLinkBytes.
 */
#include "model/VmDocumentBudget.h"

#include "model/VmURL.h"

#include <QLocale>

#include <algorithm>

const VmDocumentBudget& VmDocumentBudget::Network() {
    // A function-local static, built on the first call with the member defaults; C++ makes its
    // initialisation happen once, even across threads.
    static const VmDocumentBudget program;
    return program;
}

bool VmDocumentBudget::AdmitsText(qint64 linkBytes, qint64 groupBytes, VmDocumentRefusal& refusal) const {
    // The total is tested first, so a document beyond both limits is reported as Text, with groups
    // false and the sum as found. For example, 400 MB of links plus 20 MB of Smart Groups gives
    // 420 MB, which is beyond 416 MB, so the result is Text with found 420 MB.
    if (linkBytes + groupBytes > maxTextBytes) {
        refusal = {VmDocumentRefusal::Limit::Text, false, linkBytes + groupBytes};
        return false;
    }
    // The Smart Groups are read whole.
    if (groupBytes > maxWholeTextBytes) {
        // Only the Smart Groups' own size is reported, and groups is set so the message speaks of
        // them. Link text is not held to maxWholeTextBytes here.
        refusal = {VmDocumentRefusal::Limit::WholeText, true, groupBytes};
        return false;
    }
    // On success the refusal is left as the caller passed it.
    return true;
}

qint64 VmDocumentBudget::LinkMarkupAllowed(qint64 textBytes) const {
    // Worked with the defaults (maxMarkup 2,000,000, maxWholeTextBytes 100,663,296). At 96 MiB of
    // text or more the extra is 0, giving 2,000,000. At 0 bytes of text, 100,663,296 / 8 =
    // 12,582,912 is added, and the 4,000,000 cap applies. The cap is reached below 84,663,296
    // bytes of text.
    return std::min(2 * maxMarkup, maxMarkup + std::max<qint64>(0, maxWholeTextBytes - textBytes) / 8);
}

QString VmDocumentBudget::RefusalText(const VmDocumentRefusal& refusal) const {
    using Limit = VmDocumentRefusal::Limit;
    // The system locale formats counts and sizes with the user's separators. The traditional
    // data-size format uses powers of 1024, so 416 MiB is shown as 416 MB.
    const QLocale locale = QLocale::system();
    const VmDocumentBudget& budget = *this;
    // Limits are whole numbers of MiB and are shown with 0 decimals; counted sizes are shown with
    // 1.
    const auto size = [&locale](qint64 bytes, int decimals) -> QString {
        return locale.formattedDataSize(bytes, decimals, QLocale::DataSizeTraditionalFormat);
    };
    // What the document holds against the limit, where it was counted.
    const auto holding = [&refusal](const QString& who, const QString& figure) -> QString {
        // A found value of -1 means the size was not counted, so the sentence ends right after the
        // limit.
        if (refusal.found < 0) {
            return QStringLiteral(".");
        }
        // Otherwise the count is appended, such as "; it holds" followed by the formatted size,
        // then a full stop.
        return QStringLiteral("; ") + who + u' ' + figure + u'.';
    };
    // A member that is not in the writer's own layout is read in one piece, and only so much is.
    const QString whole =
        refusal.groups ? QStringLiteral("Vorl reads the Smart Groups of a collection in one piece, and ")
                       : QStringLiteral("its links are not laid out as Vorl writes them, so Vorl reads "
                                        "them in one piece, and ");
    // This and whole are used only by the WholeText and Markup cases; refusal.groups picks the
    // Smart Groups' wording or the links' wording.
    const QString wholeHolds =
        refusal.groups ? QStringLiteral("its Smart Groups hold") : QStringLiteral("they hold");
    QString reason;
    switch (refusal.limit) {
    case Limit::Text:
        reason =
            QStringLiteral("Vorl opens at most %1 of text from there").arg(size(budget.maxTextBytes, 0)) +
            holding(QStringLiteral("it holds"), size(refusal.found, 1));
        break;
    case Limit::Links:
        reason =
            QStringLiteral("Vorl opens at most %1 links from there").arg(locale.toString(budget.maxLinks)) +
            holding(QStringLiteral("it holds"), locale.toString(refusal.found));
        break;
    case Limit::LinkMemory:
        reason =
            QStringLiteral("its links would take more than %1 of memory, the most Vorl gives the links of "
                           "a collection from there.")
                .arg(size(budget.maxLinkBytes, 0));
        break;
    case Limit::LinkText:
        reason =
            QStringLiteral("one of its links holds more than %1 of text, the most Vorl takes for one link "
                           "from there.")
                .arg(size(budget.maxRecordBytes, 0));
        break;
    case Limit::WholeText:
        reason = whole +
                 QStringLiteral("at most %1 of text that way").arg(size(budget.maxWholeTextBytes, 0)) +
                 holding(wholeHolds, size(refusal.found, 1));
        break;
    case Limit::Markup:
        // How many it may hold depends on the text beside them.
        reason =
            whole +
            (refusal.textBytes >= 0 ? QStringLiteral("with %1 of text at most %2 characters \"<\" that way")
                                          .arg(size(refusal.textBytes, 1),
                                               locale.toString(budget.LinkMarkupAllowed(refusal.textBytes)))
                                    : QStringLiteral("at most %1 characters \"<\" that way")
                                          .arg(locale.toString(budget.maxMarkup))) +
            holding(wholeHolds, locale.toString(refusal.found));
        break;
    case Limit::Download:
        reason = QStringLiteral("Vorl takes collection documents of at most %1 from there.")
                     .arg(size(budget.maxDownloadBytes, 0));
        break;
    // This case returns at once, without the network prefix, since running out of memory is not a
    // limit of the budget.
    case Limit::Memory:
        return QStringLiteral("This collection is too large to be opened: Vorl could not get the memory to "
                              "read it.");
    case Limit::None:
        // With no particular limit named, the main figures are listed together.
        reason = QStringLiteral("Vorl opens at most %1 links and %2 of text from there, taking at most %3 of "
                                "memory.")
                     .arg(locale.toString(budget.maxLinks), size(budget.maxTextBytes, 0),
                          size(budget.maxLinkBytes, 0));
        break;
    }
    // Every case except Memory ends here, behind the same opening sentence.
    return QStringLiteral("This collection is too large to be opened from the network: ") + reason;
}

qint64 VmDocumentBudget::LinkBytes(const VmURL& link) {
    // The shared record's control block, two allocations' headers, the list's pointer and the index's slot.
    constexpr qint64 kPlace = 64;
    // A record whose MemoryBytes is 136 is charged 200 bytes.
    return qint64(link.MemoryBytes()) + kPlace;
}
