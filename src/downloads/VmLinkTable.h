#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <utility>
#include <vector>

// Every link the page analyser has found while its window lives, each with its check mark. Keys are unique
// ignoring case and keep the spelling found first; rows are listed in the order the links were found.
// Look-ups go through a hash, so a page with many links costs no scans of the table.
//
// A page's links can be worked out away from the table (on another thread) from a snapshot, and applied in
// one step afterwards: the snapshot shares the table's containers instead of copying them, the other thread
// copies and extends them, and applying swaps them in, so the thread that owns the table does none of the
// scanning, resolving, hashing or copying.
class VmLinkTable {
public:
    // One pair of texts that enclose a link in a page, matched literally and ignoring case.
    struct TagPair {
        QString start;
        QString end;
    };

    // Links longer than this are page garbage, not addresses; they are skipped so a hostile page cannot
    // fill the list with huge rows.
    static constexpr qsizetype kMaxLinkLength = 4096;

    // The ten pairs, in the order the page is scanned.
    static const QList<TagPair>& TagPairs();
    // A link as stored: absolute ("://", "mailto:", "aim:" anywhere) as it stands, else resolved against
    // the page URL as a browser resolves a relative reference.
    static QString Resolve(const QString& pageURL, const QString& link);

    // Where each pair encloses text in a page received as UTF-8: per pair, in the pairs' order, the byte
    // spans (first byte, one past the last) of the texts that searching the decoded page once per pair,
    // ignoring case, would find, found in the bytes without decoding them: a start text is looked for with
    // memchr at a byte of it other than a letter where it has one. The pairs' texts are ASCII; the page's
    // characters that fold to an ASCII letter (the long s, the Kelvin sign) match that letter, as they do in
    // a case-blind search of the decoded page.
    using Spans = QList<std::pair<qsizetype, qsizetype>>;
    static QList<Spans> FindSpans(QByteArrayView page, const QList<TagPair>& pairs);

    // What the table held when a page's links were worked out. Safe to hand to another thread.
    class Snapshot {
        friend class VmLinkTable;
        QStringList links;
        QHash<QString, qsizetype> index;
        quint64 revision = 0;
    };
    // The table as one page makes it, worked out from a snapshot: the snapshot's links followed by those
    // the page adds.
    class Addition : Snapshot {
        friend class VmLinkTable;
        qsizetype firstNew = 0;
    };
    Snapshot TakeSnapshot() const;
    // All ten pairs over one page received from pageURL: the links not yet in the snapshot, in the order
    // the pairs and then the page give them, without "javascript:" links. Only the links are decoded from
    // UTF-8, not the page. Touches no table.
    static Addition Prepare(const Snapshot& snapshot, const QString& pageURL, const QByteArray& body);
    // Takes the addition's links, unchecked. When no link was added since its snapshot was taken this
    // swaps containers, whatever the size, and leaves the table's former ones in `addition`; else each
    // new link is looked up again, so the table is what adding the page now would make it.
    void Apply(Addition& addition);

    // Adds every link between start and end in the page, leaving out "javascript:" links.
    void AddLinksInArray(const QString& pageURL, const QString& page, const TagPair& pair);
    // Prepare and Apply in one go.
    void AddLinksOfPage(const QString& pageURL, const QByteArray& body);

    bool Contains(const QString& link) const { return myIndex.contains(link.toCaseFolded()); }
    // Sets the mark of an existing key; an unknown link is left alone.
    void SetChecked(const QString& link, bool checked);
    bool IsChecked(const QString& link) const;
    // Keys in the order they were found.
    const QStringList& Links() const { return myLinks; }
    qsizetype Count() const { return myLinks.size(); }

    // Rows, in the order of Links().
    const QString& LinkAt(qsizetype row) const { return myLinks[row]; }
    bool IsCheckedAt(qsizetype row) const { return myChecked[size_t(row)] != 0; }
    void SetCheckedAt(qsizetype row, bool checked) { myChecked[size_t(row)] = checked ? 1 : 0; }
    // Marks each of the first `rows` rows as `checked` says of its link.
    template <typename Predicate> void SetCheckedWhere(qsizetype rows, const Predicate& checked) {
        for (qsizetype row = 0; row < rows; ++row)
            myChecked[size_t(row)] = checked(myLinks.at(row)) ? 1 : 0;
    }
    void SetCheckedAll(qsizetype rows, bool checked);
    // How many of the first `rows` rows are checked.
    qsizetype CheckedCount(qsizetype rows) const;

private:
    // Adds a resolved link unless it is a "javascript:" link or already a key.
    void AddLink(const QString& link);

    QStringList myLinks;
    std::vector<quint8> myChecked;
    QHash<QString, qsizetype> myIndex;
    // Grows with every link added; tells an addition whether the table moved on since its snapshot.
    quint64 myRevision = 0;
};
