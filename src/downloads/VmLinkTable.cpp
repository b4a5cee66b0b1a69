#include "downloads/VmLinkTable.h"

#include <QUrl>

#include <algorithm>
#include <bit>
#include <vector>

using namespace Qt::StringLiterals;

const QList<VmLinkTable::TagPair>& VmLinkTable::TagPairs() {
    static const QList<TagPair> pairs = {
        {u"href=\""_s, u"\""_s},        {u"img src=\""_s, u"\""_s}, {u"background=\""_s, u"\""_s},
        {u"<link>"_s, u"</link>"_s},    {u"<url>"_s, u"</url>"_s},  {u"codebase=\""_s, u"\""_s},
        {u"pluginspace=\""_s, u"\""_s}, {u"xmlns=\""_s, u"\""_s},   {u"url(\""_s, u"\""_s},
        {u"embed src=\""_s, u"\""_s},
    };
    return pairs;
}

QString VmLinkTable::Resolve(const QString& pageURL, const QString& link) {
    if (link.contains(u"://"_s) || link.contains(u"mailto:"_s, Qt::CaseInsensitive) ||
        link.contains(u"aim:"_s, Qt::CaseInsensitive)) {
        return link;
    }
    // Browsers read "a.html", "../a.html" and "/a.html" against the page's folder or its host's root;
    // gluing them to the page URL itself gives addresses that do not exist.
    return QUrl(pageURL).resolved(QUrl(link)).toString();
}

namespace {
// Case folding as QString's case-insensitive search does it, with the ASCII letters of the page's markup
// taken without a table look-up.
inline char16_t Folded(char16_t c) {
    if (c < 128)
        return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    return QChar(c).toCaseFolded().unicode();
}

bool StartsAt(QStringView page, qsizetype at, QStringView foldedToken) {
    if (page.size() - at < foldedToken.size())
        return false;
    for (qsizetype i = 1; i < foldedToken.size(); ++i) {
        if (Folded(page[at + i].unicode()) != foldedToken[i].unicode())
            return false;
    }
    return true;
}
} // namespace

QList<VmLinkTable::Spans> VmLinkTable::FindSpans(QStringView page, const QList<TagPair>& pairs) {
    const qsizetype count = pairs.size();
    QList<Spans> spans(count);
    std::vector<QString> starts;
    std::vector<qsizetype> from(size_t(count), 0);
    // Which pairs may start with a character: one bit per pair (at most 32 pairs). ASCII characters are
    // looked up as they stand (upper and lower case alike), others by their folded form.
    QHash<char16_t, quint32> byFirst;
    quint32 asciiFirst[128] = {};
    quint32 open = 0;
    for (qsizetype k = 0; k < count; ++k) {
        starts.push_back(pairs[k].start.toCaseFolded());
        if (starts.back().isEmpty() || k >= 32)
            continue;
        const quint32 bit = quint32(1) << k;
        const char16_t first = starts.back()[0].unicode();
        byFirst[first] |= bit;
        open |= bit;
        if (first < 128) {
            asciiFirst[first] |= bit;
            if (first >= u'a' && first <= u'z')
                asciiFirst[first - 32] |= bit;
        }
    }
    const char16_t* const text = page.utf16();
    const qsizetype size = page.size();
    for (qsizetype at = 0; at < size && open != 0; ++at) {
        const char16_t c = text[at];
        quint32 candidates = (c < 128 ? asciiFirst[c] : byFirst.value(Folded(c))) & open;
        while (candidates) {
            const int k = std::countr_zero(candidates);
            candidates &= candidates - 1;
            const QString& start = starts[size_t(k)];
            if (at < from[size_t(k)] || !StartsAt(page, at, start))
                continue;
            const qsizetype begin = at + start.size();
            const qsizetype end = page.indexOf(pairs[k].end, begin, Qt::CaseInsensitive);
            if (end < 0) {
                open &= ~(quint32(1) << k);
                continue;
            }
            spans[k].append({begin, end});
            from[size_t(k)] = end + pairs[k].end.size();
        }
    }
    return spans;
}

VmLinkTable::Snapshot VmLinkTable::TakeSnapshot() const {
    Snapshot snapshot;
    snapshot.links = myLinks;
    snapshot.index = myIndex;
    snapshot.revision = myRevision;
    return snapshot;
}

namespace {
bool IsScript(const QString& link) {
    return link.startsWith(u"javascript:"_s, Qt::CaseInsensitive);
}
} // namespace

VmLinkTable::Addition VmLinkTable::Prepare(const Snapshot& snapshot, const QString& pageURL,
                                           const QByteArray& body) {
    Addition addition;
    static_cast<Snapshot&>(addition) = snapshot;
    addition.firstNew = snapshot.links.size();
    const QString page = QString::fromUtf8(body);
    // One pass finds every pair's links; they are added pair by pair, as the table lists them.
    const QList<Spans> spans = FindSpans(page, TagPairs());
    for (const Spans& pairSpans : spans) {
        for (const auto& [begin, end] : pairSpans) {
            if (end - begin > kMaxLinkLength) {
                continue;
            }
            QString link = Resolve(pageURL, page.mid(begin, end - begin));
            if (IsScript(link)) {
                continue;
            }
            const qsizetype before = addition.index.size();
            qsizetype& row = addition.index[link.toCaseFolded()];
            if (addition.index.size() > before) {
                row = addition.links.size();
                addition.links.append(std::move(link));
            }
        }
    }
    return addition;
}

void VmLinkTable::Apply(Addition& addition) {
    if (addition.revision != myRevision) {
        for (qsizetype i = addition.firstNew; i < addition.links.size(); ++i) {
            AddLink(addition.links[i]);
        }
        ++myRevision;
        return;
    }
    // The table before this page is left in the addition, for its owner to free where it suits.
    std::swap(myIndex, addition.index);
    std::swap(myLinks, addition.links);
    myChecked.resize(size_t(myLinks.size()), 0);
    ++myRevision;
}

void VmLinkTable::AddLink(const QString& link) {
    if (IsScript(link)) {
        return;
    }
    const qsizetype before = myIndex.size();
    qsizetype& row = myIndex[link.toCaseFolded()];
    if (myIndex.size() > before) {
        row = myLinks.size();
        myLinks.append(link);
        myChecked.push_back(0);
    }
}

void VmLinkTable::AddLinksInArray(const QString& pageURL, const QString& page, const TagPair& pair) {
    for (const auto& [begin, end] : FindSpans(page, {pair}).constFirst()) {
        if (end - begin <= kMaxLinkLength) {
            AddLink(Resolve(pageURL, page.mid(begin, end - begin)));
        }
    }
    ++myRevision;
}

void VmLinkTable::AddLinksOfPage(const QString& pageURL, const QByteArray& body) {
    Addition addition = Prepare(TakeSnapshot(), pageURL, body);
    Apply(addition);
}

void VmLinkTable::SetChecked(const QString& link, bool checked) {
    const auto found = myIndex.constFind(link.toCaseFolded());
    if (found != myIndex.constEnd()) {
        SetCheckedAt(*found, checked);
    }
}

bool VmLinkTable::IsChecked(const QString& link) const {
    const auto found = myIndex.constFind(link.toCaseFolded());
    return found != myIndex.constEnd() && IsCheckedAt(*found);
}

void VmLinkTable::SetCheckedAll(qsizetype rows, bool checked) {
    std::fill_n(myChecked.begin(), rows, checked ? 1 : 0);
}

qsizetype VmLinkTable::CheckedCount(qsizetype rows) const {
    return std::count(myChecked.cbegin(), myChecked.cbegin() + rows, 1);
}
