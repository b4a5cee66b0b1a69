#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <utility>

// Every link the page analyser has found while its window lives, each with its check mark. Keys are unique
// ignoring case and keep the spelling found first; rows are listed in the order the links were found.
// Look-ups go through a hash, so a page with many links costs no scans of the table.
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

    // Where each pair encloses text in the page: per pair, in the pairs' order, the spans (first character,
    // one past the last) that scanning the page once per pair would find, found in one pass over the page.
    using Spans = QList<std::pair<qsizetype, qsizetype>>;
    static QList<Spans> FindSpans(QStringView page, const QList<TagPair>& pairs);

    // Adds every link between start and end in the page, then drops the new "javascript:" keys.
    void AddLinksInArray(const QString& pageURL, const QString& page, const TagPair& pair);
    // All ten pairs over one page received from pageURL.
    void AddLinksOfPage(const QString& pageURL, const QByteArray& body);

    bool Contains(const QString& link) const { return myIndex.contains(link.toCaseFolded()); }
    // Sets the mark of an existing key; an unknown link is left alone.
    void SetChecked(const QString& link, bool checked);
    bool IsChecked(const QString& link) const;
    // Live keys in the order they were found.
    QStringList Links() const;
    qsizetype Count() const { return myIndex.size(); }

private:
    void AddSpans(const QString& pageURL, const QString& page, const Spans& spans);

    struct Entry {
        QString link;
        bool checked = false;
        bool removed = false;
    };
    QList<Entry> myEntries;
    QHash<QString, qsizetype> myIndex;
};
