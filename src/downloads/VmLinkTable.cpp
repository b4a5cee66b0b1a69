#include "downloads/VmLinkTable.h"

#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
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
// The two characters that are not ASCII and fold to an ASCII letter, in UTF-8: the long s (U+017F, "s") and
// the Kelvin sign (U+212A, "k"). Neither byte sequence can stand inside another character, and an ASCII
// byte is always a character of its own, so comparing bytes finds what comparing decoded characters finds.
constexpr QByteArrayView kLongS("\xC5\xBF");
constexpr QByteArrayView kKelvin("\xE2\x84\xAA");

constexpr char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

// How many bytes at `at` stand for the folded ASCII character `expected`; 0 when they do not.
inline qsizetype CharAt(QByteArrayView page, qsizetype at, char expected) {
    const char c = page[at];
    if (LowerAscii(c) == expected)
        return 1;
    if (expected == 's' && page.sliced(at).startsWith(kLongS))
        return kLongS.size();
    if (expected == 'k' && page.sliced(at).startsWith(kKelvin))
        return kKelvin.size();
    return 0;
}

// One past the last byte of the folded ASCII text `token` standing at `at`; -1 when it does not stand there.
inline qsizetype TokenAt(QByteArrayView page, qsizetype at, QByteArrayView token) {
    for (const char expected : token) {
        if (at >= page.size())
            return -1;
        const qsizetype length = CharAt(page, at, expected);
        if (length == 0)
            return -1;
        at += length;
    }
    return at;
}

// The first place at or after `from` where `token` stands, as (first byte, one past the last); first -1
// when there is none. A token that starts with a character other than a letter is looked for with memchr.
std::pair<qsizetype, qsizetype> FindToken(QByteArrayView page, qsizetype from, QByteArrayView token) {
    if (token.isEmpty())
        return {from, from};
    const char first = token.front();
    const bool plainFirst = !(first >= 'a' && first <= 'z');
    for (qsizetype at = from; at < page.size(); ++at) {
        if (plainFirst) {
            const void* found = std::memchr(page.data() + at, first, size_t(page.size() - at));
            if (!found)
                break;
            at = static_cast<const char*>(found) - page.data();
        }
        const qsizetype end = TokenAt(page, at, token);
        if (end >= 0)
            return {at, end};
    }
    return {-1, -1};
}

// How many bytes ending at `last` stand for the folded ASCII character `expected`; 0 when they do not. A
// character is matched backwards as TokenAt matches it forwards: the long s and the Kelvin sign begin with a
// byte that never continues another character, so the bytes before them do not change what they are.
inline qsizetype CharEndingAt(QByteArrayView page, qsizetype last, char expected) {
    if (last < 0)
        return 0;
    if (LowerAscii(page[last]) == expected)
        return 1;
    if (expected == 's' && last >= kLongS.size() - 1 &&
        page.sliced(last - kLongS.size() + 1).startsWith(kLongS))
        return kLongS.size();
    if (expected == 'k' && last >= kKelvin.size() - 1 &&
        page.sliced(last - kKelvin.size() + 1).startsWith(kKelvin))
        return kKelvin.size();
    return 0;
}

// Where the folded ASCII text `token` that ends at `last` begins; -1 when it does not end there.
inline qsizetype TokenEndingAt(QByteArrayView page, qsizetype last, QByteArrayView token) {
    for (qsizetype i = token.size() - 1; i >= 0; --i) {
        const qsizetype length = CharEndingAt(page, last, token[i]);
        if (length == 0)
            return -1;
        last -= length;
    }
    return last + 1;
}

// The folded ASCII form of a pair's text.
QByteArray FoldedToken(const QString& text) {
    Q_ASSERT(std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 128; }));
    return text.toCaseFolded().toLatin1();
}

// Where a start text is looked for: at each place of its anchor, a byte other than a letter that it holds
// once (the last such), whose places memchr finds many times faster than any test of every byte; the text
// before the anchor is matched backwards from it, the text after it forwards. -1: no such byte.
qsizetype AnchorOf(QByteArrayView start) {
    for (qsizetype i = start.size() - 1; i >= 0; --i) {
        const char c = start[i];
        if (!(c >= 'a' && c <= 'z') && start.first(i).indexOf(c) < 0)
            return i;
    }
    return -1;
}
} // namespace

QList<VmLinkTable::Spans> VmLinkTable::FindSpans(QByteArrayView page, const QList<TagPair>& pairs) {
    const qsizetype count = pairs.size();
    QList<Spans> spans(count);
    std::vector<QByteArray> starts;
    std::vector<QByteArray> ends;
    std::vector<qsizetype> anchors;
    std::vector<qsizetype> from(size_t(count), 0);
    for (qsizetype k = 0; k < count; ++k) {
        starts.push_back(FoldedToken(pairs[k].start));
        ends.push_back(FoldedToken(pairs[k].end));
        anchors.push_back(k < 32 ? AnchorOf(starts.back()) : -1);
    }
    // Adds the link of pair k whose start text spans [start, begin) when the pair takes it: its end text
    // follows, and it begins after the pair's last link. No end text closes the pair for good.
    const auto take = [&](qsizetype k, qsizetype start, qsizetype begin, quint32& open) {
        if (start < from[size_t(k)])
            return;
        const auto [end, next] = FindToken(page, begin, ends[size_t(k)]);
        if (end < 0) {
            open &= ~(quint32(1) << k);
            return;
        }
        spans[k].append({begin, end});
        from[size_t(k)] = next;
    };
    const qsizetype size = page.size();

    // Pairs with an anchor, one pass per anchor byte. A pair's places come in the order of its anchors,
    // which is the order of their starts: a place's anchor cannot lie inside an earlier place of the same
    // pair, which holds that byte only there.
    std::vector<bool> passed(size_t(count), false);
    for (qsizetype first = 0; first < count; ++first) {
        if (anchors[size_t(first)] < 0 || passed[size_t(first)])
            continue;
        const char anchor = starts[size_t(first)][anchors[size_t(first)]];
        quint32 open = 0;
        // Which pairs the byte before an anchor leaves possible: those whose character before the anchor may
        // end in it, and those that start with the anchor.
        quint32 byByteBefore[256] = {};
        quint32 startingWithAnchor = 0;
        for (qsizetype k = first; k < count; ++k) {
            const qsizetype a = anchors[size_t(k)];
            if (a < 0 || starts[size_t(k)][a] != anchor)
                continue;
            passed[size_t(k)] = true;
            const quint32 bit = quint32(1) << k;
            open |= bit;
            if (a == 0) {
                startingWithAnchor |= bit;
                continue;
            }
            const char before = starts[size_t(k)][a - 1];
            byByteBefore[uchar(before)] |= bit;
            if (before >= 'a' && before <= 'z')
                byByteBefore[uchar(before - 32)] |= bit;
            if (before == 's')
                byByteBefore[uchar(kLongS.back())] |= bit;
            if (before == 'k')
                byByteBefore[uchar(kKelvin.back())] |= bit;
        }
        for (qsizetype at = 0; at < size && open != 0; ++at) {
            const void* found = std::memchr(page.data() + at, anchor, size_t(size - at));
            if (!found)
                break;
            at = static_cast<const char*>(found) - page.data();
            const quint32 possible = startingWithAnchor | (at > 0 ? byByteBefore[uchar(page[at - 1])] : 0);
            for (quint32 candidates = open & possible; candidates != 0; candidates &= candidates - 1) {
                const int k = std::countr_zero(candidates);
                const QByteArrayView text = starts[size_t(k)];
                const qsizetype a = anchors[size_t(k)];
                const qsizetype start = a == 0 ? at : TokenEndingAt(page, at - 1, text.first(a));
                if (start < 0)
                    continue;
                const qsizetype begin = TokenAt(page, at + 1, text.sliced(a + 1));
                if (begin >= 0)
                    take(k, start, begin, open);
            }
        }
    }

    // The others: one pass over every byte, looked up among the first bytes they may start with, one bit per
    // pair (at most 32 pairs), for both cases of a letter and for the first byte of a character that folds
    // to it.
    quint32 byFirstByte[256] = {};
    quint32 open = 0;
    for (qsizetype k = 0; k < count && k < 32; ++k) {
        if (anchors[size_t(k)] >= 0 || starts[size_t(k)].isEmpty())
            continue;
        const quint32 bit = quint32(1) << k;
        const char first = starts[size_t(k)].front();
        open |= bit;
        byFirstByte[uchar(first)] |= bit;
        if (first >= 'a' && first <= 'z')
            byFirstByte[uchar(first - 32)] |= bit;
        if (first == 's')
            byFirstByte[uchar(kLongS.front())] |= bit;
        if (first == 'k')
            byFirstByte[uchar(kKelvin.front())] |= bit;
    }
    const uchar* const bytes = reinterpret_cast<const uchar*>(page.data());
    for (qsizetype at = 0; at < size && open != 0; ++at) {
        for (quint32 candidates = byFirstByte[bytes[at]] & open; candidates != 0;
             candidates &= candidates - 1) {
            const int k = std::countr_zero(candidates);
            const qsizetype begin = TokenAt(page, at, starts[size_t(k)]);
            if (begin >= 0)
                take(k, at, begin, open);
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

namespace {
// Decodes links as they stand in the decoded page: a byte order mark at a link's start is a character of the
// page there, not one to drop.
QStringDecoder LinkDecoder() {
    return QStringDecoder(QStringDecoder::Utf8,
                          QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
}

// The link a span holds, decoded; nothing when it is longer than kMaxLinkLength characters. No character
// takes more than three bytes per UTF-16 unit (a broken byte reads as one replacement character), so a span
// of more bytes than three times the limit is refused undecoded.
std::optional<QString> LinkIn(QStringDecoder& decoder, QByteArrayView page, qsizetype begin, qsizetype end) {
    if (end - begin > 3 * VmLinkTable::kMaxLinkLength)
        return std::nullopt;
    QString link = decoder.decode(page.sliced(begin, end - begin));
    if (link.size() > VmLinkTable::kMaxLinkLength)
        return std::nullopt;
    return link;
}
} // namespace

VmLinkTable::Addition VmLinkTable::Prepare(const Snapshot& snapshot, const QString& pageURL,
                                           const QByteArray& body) {
    Addition addition;
    static_cast<Snapshot&>(addition) = snapshot;
    addition.firstNew = snapshot.links.size();
    // One pass finds every pair's links; they are added pair by pair, as the table lists them.
    const QList<Spans> spans = FindSpans(body, TagPairs());
    QStringDecoder decoder = LinkDecoder();
    for (const Spans& pairSpans : spans) {
        for (const auto& [begin, end] : pairSpans) {
            std::optional<QString> found = LinkIn(decoder, body, begin, end);
            if (!found)
                continue;
            QString link = Resolve(pageURL, *found);
            if (IsScript(link))
                continue;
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
    const QByteArray body = page.toUtf8();
    QStringDecoder decoder = LinkDecoder();
    for (const auto& [begin, end] : FindSpans(body, {pair}).constFirst()) {
        if (const std::optional<QString> link = LinkIn(decoder, body, begin, end))
            AddLink(Resolve(pageURL, *link));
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
