#pragma once

#include <QString>
#include <QtGlobal>

// What a collection document or a sharing text that comes from elsewhere (a server, a peer) may make in
// memory, beyond the limits every document has: the inflated text of its members, the links it holds, and
// the markup of a member that is not in the writer's own layout (such a member is parsed whole, and what
// that parse makes grows with its markup). A document beyond it is refused before its links are made.
//
// The figures keep the whole open of such a document (reading it, the collection it makes, the window that
// shows it) under 1 GB at its peak, however the document is shaped within them: text the collection keeps
// twice (addresses and keywords in capitals, kept as they are and folded for look-ups) takes about five
// times its size while it is read, and a member parsed whole about eight times its text beside the parsed
// form of its markup (about 64 bytes a "<").
struct VmDocumentBudget {
    qint64 maxTextBytes = qint64(96) * 1024 * 1024;
    qint64 maxLinks = 1'000'000;
    // Characters "<" of a member parsed whole.
    qint64 maxMarkup = 2'000'000;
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
