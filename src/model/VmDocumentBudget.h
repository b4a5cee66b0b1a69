#pragma once

#include <QString>
#include <QtGlobal>

// What a collection document or a sharing text that comes from elsewhere (a server, a peer) may make in
// memory, beyond the limits every document has: the inflated text of its members, the links it holds, and
// the markup of a member that is not in the writer's own layout (such a member is parsed whole, and what
// that parse makes grows with its markup). A document beyond it is refused before its links are made.
struct VmDocumentBudget {
    qint64 maxTextBytes = qint64(512) * 1024 * 1024;
    qint64 maxLinks = 2'000'000;
    // Characters "<" of a member parsed whole: about 512 MB of parsed markup, 1 GB at the most.
    qint64 maxMarkup = 8'000'000;
    // The largest collection document downloaded (from the disk or the public collections).
    qint64 maxDownloadBytes = qint64(256) * 1024 * 1024;

    // The budget of documents from the network and texts from peers; tests lower it to show it at work.
    static const VmDocumentBudget& Network();
    static void SetNetwork(const VmDocumentBudget& budget);
    // What the user is told about a document refused for its size.
    static QString RefusalText();
};

// How reading a collection document ended.
enum class VmDocumentOutcome {
    Read,
    // The file could not be opened as a regular file.
    Unreadable,
    // Not a collection document: no container, a member missing or damaged, not the document's form.
    NotACollection,
    // Beyond the budget it was read with.
    TooLarge,
};
