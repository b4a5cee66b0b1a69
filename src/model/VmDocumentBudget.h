#pragma once

#include <QString>
#include <QtGlobal>

class VmURL;

// The limit of its budget a refused document broke, told to the user by name with what the document holds
// against it where that is known, so the user can check it.
struct VmDocumentRefusal {
    enum class Limit {
        None,
        // The inflated text of both members (maxTextBytes).
        Text,
        Links,
        // What the links take in memory as they are made (maxLinkBytes): counted until it is beyond.
        LinkMemory,
        // The text of one link in the writer's own layout (maxRecordBytes).
        LinkText,
        // The text and the "<" of a member read whole (maxWholeTextBytes, maxMarkup).
        WholeText,
        Markup,
        // The document as downloaded (maxDownloadBytes): not counted, the rest is not waited for.
        Download,
        // Not a limit of the budget: the memory the program could get ran out while reading it.
        Memory,
    };
    Limit limit = Limit::None;
    // Whether the Smart Groups' member broke it rather than the links'.
    bool groups = false;
    // What the document holds against the limit; -1 when not counted.
    qint64 found = -1;
    // Markup of the links: their text, which decides how many "<" they may hold.
    qint64 textBytes = -1;
};

// What a collection document or a sharing text that comes from elsewhere (a server, a peer) may make in
// memory, beyond the limits every document has: the inflated text of its members, the links it holds and
// what they take in memory, and the text and markup of what is not in the writer's own layout (such a
// member is parsed whole, and what that parse makes grows with both). A document beyond it is refused
// before its links are made, or, for what the links take, as soon as they take more.
//
// The figures keep the whole open of such a document (reading it, the collection it makes, the window that
// shows it) under 1 GB at its peak, however the document is shaped within them, and let a collection of a
// million links of the writer's own layout come in whole: its text is read in pieces beside what the links
// take, which is counted as they are made (text the collection keeps twice, addresses and keywords in
// capitals, kept as they are and folded for look-ups, counts twice). A member parsed whole takes about
// eight times its text beside the parsed form of its markup (about 64 bytes a "<"), so it has limits of
// its own, and less text leaves room for more markup.
struct VmDocumentBudget {
    // The inflated text of both members.
    qint64 maxTextBytes = qint64(416) * 1024 * 1024;
    qint64 maxLinks = 1'000'000;
    // What the links take in memory as they are made (see LinkBytes).
    qint64 maxLinkBytes = qint64(320) * 1024 * 1024;
    // The text of one link in the writer's own layout, whose texts are made at once while it is read.
    qint64 maxRecordBytes = qint64(4) * 1024 * 1024;
    // The text of a member parsed whole: the Smart Groups, or links not in the writer's own layout.
    qint64 maxWholeTextBytes = qint64(96) * 1024 * 1024;
    // Characters "<" of a member parsed whole; links beside less than maxWholeTextBytes of text may hold more
    // (LinkMarkupAllowed).
    qint64 maxMarkup = 2'000'000;
    // The largest collection document downloaded (from the disk or the public collections).
    qint64 maxDownloadBytes = qint64(256) * 1024 * 1024;

    // Whether members of these inflated sizes, the links' and the Smart Groups', are within the text budget;
    // `refusal` tells the limit they break.
    bool AdmitsText(qint64 linkBytes, qint64 groupBytes, VmDocumentRefusal& refusal) const;
    // The "<" links parsed whole may hold beside `textBytes` of text: maxMarkup beside the most text, one
    // more for each 8 bytes of text less (what 8 bytes of text make in the parse, a "<" makes), and never
    // more than twice maxMarkup, the most whose open has been measured. The Smart Groups, whose parse makes
    // more of each "<", keep to maxMarkup.
    qint64 LinkMarkupAllowed(qint64 textBytes) const;

    // The program's budget of documents from the network and texts from peers: these figures. The windows
    // that read such documents are made with it, and a reading given another budget (a test's, to show it at
    // work on small documents) keeps to that one.
    static const VmDocumentBudget& Network();
    // What the user is told about a document this budget refused for its size: the limit it broke, in this
    // budget's figures.
    QString RefusalText(const VmDocumentRefusal& refusal) const;
    // What a link takes in memory, as counted against maxLinkBytes: its record, its texts, and its place in
    // the collection's list and index.
    static qint64 LinkBytes(const VmURL& link);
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
