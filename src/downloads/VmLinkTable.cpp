#include "downloads/VmLinkTable.h"

#include <QUrl>

#include <bit>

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
    QList<QString> starts;
    QList<qsizetype> from(count, 0);
    QList<bool> done(count, false);
    // Which pairs may start with a folded character: one bit per pair (at most 32 pairs).
    QHash<char16_t, quint32> byFirst;
    qsizetype open = 0;
    for (qsizetype k = 0; k < count; ++k) {
        starts.append(pairs[k].start.toCaseFolded());
        if (starts[k].isEmpty() || k >= 32) {
            done[k] = true;
            continue;
        }
        byFirst[starts[k][0].unicode()] |= quint32(1) << k;
        ++open;
    }
    quint32 asciiFirst[128] = {};
    for (auto it = byFirst.cbegin(); it != byFirst.cend(); ++it) {
        if (it.key() < 128)
            asciiFirst[it.key()] = it.value();
    }
    for (qsizetype at = 0; at < page.size() && open > 0; ++at) {
        const char16_t c = Folded(page[at].unicode());
        quint32 candidates = c < 128 ? asciiFirst[c] : byFirst.value(c);
        while (candidates) {
            const int k = std::countr_zero(candidates);
            candidates &= candidates - 1;
            if (done[k] || at < from[k] || !StartsAt(page, at, starts[k]))
                continue;
            const qsizetype begin = at + starts[k].size();
            const qsizetype end = page.indexOf(pairs[k].end, begin, Qt::CaseInsensitive);
            if (end < 0) {
                done[k] = true;
                --open;
                continue;
            }
            spans[k].append({begin, end});
            from[k] = end + pairs[k].end.size();
        }
    }
    return spans;
}

void VmLinkTable::AddLinksInArray(const QString& pageURL, const QString& page, const TagPair& pair) {
    AddSpans(pageURL, page, FindSpans(page, {pair}).constFirst());
}

void VmLinkTable::AddSpans(const QString& pageURL, const QString& page, const Spans& spans) {
    const qsizetype firstNew = myEntries.size();
    for (const auto& [begin, end] : spans) {
        if (end - begin > kMaxLinkLength) {
            continue;
        }
        const QString resolved = Resolve(pageURL, page.mid(begin, end - begin));
        const QString key = resolved.toCaseFolded();
        if (!myIndex.contains(key)) {
            myIndex.insert(key, myEntries.size());
            myEntries.append({resolved, false, false});
        }
    }
    // Keys that were there before this scan went through the same clean-up when they were added.
    for (qsizetype i = firstNew; i < myEntries.size(); ++i) {
        Entry& entry = myEntries[i];
        if (entry.link.startsWith(u"javascript:"_s, Qt::CaseInsensitive)) {
            myIndex.remove(entry.link.toCaseFolded());
            entry.removed = true;
        }
    }
}

void VmLinkTable::AddLinksOfPage(const QString& pageURL, const QByteArray& body) {
    const QString page = QString::fromUtf8(body);
    // One pass finds every pair's links; they are added pair by pair, as the table lists them.
    const QList<TagPair>& pairs = TagPairs();
    const QList<Spans> spans = FindSpans(page, pairs);
    for (qsizetype k = 0; k < pairs.size(); ++k) {
        AddSpans(pageURL, page, spans[k]);
    }
}

void VmLinkTable::SetChecked(const QString& link, bool checked) {
    const auto found = myIndex.constFind(link.toCaseFolded());
    if (found != myIndex.constEnd()) {
        myEntries[*found].checked = checked;
    }
}

bool VmLinkTable::IsChecked(const QString& link) const {
    const auto found = myIndex.constFind(link.toCaseFolded());
    return found != myIndex.constEnd() && myEntries[*found].checked;
}

QStringList VmLinkTable::Links() const {
    QStringList links;
    links.reserve(myIndex.size());
    for (const Entry& entry : myEntries) {
        if (!entry.removed) {
            links.append(entry.link);
        }
    }
    return links;
}
