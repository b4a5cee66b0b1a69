// The page analyser, on pages served from 127.0.0.1 to the real window.
//
// - Extraction: AddLinksOfPage on a text page of 20 MB with about 13,000 links spread over the ten pairs, and
//   on a page of 20 MB that is nothing but links (about 417,000). Floor: the plainest scan that yields the
//   identical link list: pair by pair, memchr for the first byte of its start text (in each case), the rest
//   compared ignoring case, its end found after it the same way, no text made until a link is found and
//   then only the link decoded from UTF-8; each link resolved as the table resolves it and kept once,
//   ignoring case. A second line puts the program beside another plain scan: one pass over the page's
//   bytes, each byte looked up among the first letters of the ten start texts. The lists are checked equal.
// - The window analysing a page: the longest time the GUI thread is held between two turns of its event loop
//   (a zero-interval timer counts the turns) from the moment the page is in until the list shows its links.
//   It is put beside what no list of these rows can avoid on the GUI thread, a bare QTreeView over a table
//   model of the same rows laying them out and painting once, and beside the time the whole extraction of
//   the same page takes on one thread.
// - Selection filters through the window's popup at 19,000 and 136,000 rows (or the counts given as
//   arguments), the list shown and painted. Floors, the same work in its plainest form: the same check marks
//   set in a plain vector of flags (for a pattern, each link tested for the same entries, ignoring case, with
//   one matcher per entry made once), the marks counted for the count text, one dataChanged from a bare
//   table model over the same links, and a bare QTreeView of the list's size painting again.

#include "downloads/DiscoverWindow.h"
#include "downloads/VmLinkTable.h"
#include "support/VmMemorySettings.h"
#include "support/VmScriptedHttpServer.h"

#include "VmBenchTiming.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSet>
#include <QStringDecoder>
#include <QStringMatcher>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qsizetype kPageBytes = 20 * 1000 * 1000;

// A text page of 20 MB whose few links hide in long paragraphs, every tag pair in turn.
QByteArray WordyPage(int& links) {
    const QList<VmLinkTable::TagPair>& pairs = VmLinkTable::TagPairs();
    QByteArray page;
    page.reserve(kPageBytes + 4096);
    const QByteArray filler =
        QByteArrayLiteral(
            "<p class=\"text\">Some words of the page, in a paragraph that links nowhere at all; ") +
        QByteArrayLiteral("more words follow, with Umlaute \xc3\xa4\xc3\xb6 and entities &amp; here.</p>\n");
    links = 0;
    while (page.size() < kPageBytes) {
        for (int i = 0; i < 10; ++i)
            page += filler;
        const VmLinkTable::TagPair& pair = pairs[links % pairs.size()];
        page += "<" + (links % 3 ? pair.start.toUtf8() : pair.start.toUpper().toUtf8()) + "http://host" +
                QByteArray::number(links % 97) + ".example.com/file" + QByteArray::number(links) + ".html" +
                pair.end.toUtf8() + ">\n";
        ++links;
    }
    return page;
}

// A page that is nothing but links: absolute ones of several kinds and, every fifth, a relative one; `links`
// of them, or as many as fill 20 MB.
QByteArray LinkPage(int& links, qsizetype bytes = 0) {
    static const char* const kinds[] = {".html", ".jpg", ".dmg", ".pdf", "/", ".mov", ".php"};
    QByteArray page;
    page.reserve(bytes > 0 ? bytes + 4096 : qsizetype(links) * 64);
    int i = 0;
    for (; bytes > 0 ? page.size() < bytes : i < links; ++i) {
        page += "<a href=\"";
        if (i % 5 != 0)
            page += "http://host" + QByteArray::number(i % 997) + ".example.com/";
        page += "path/" + QByteArray::number(i) + kinds[i % 7] + "\">\n";
    }
    links = i;
    return page;
}

// Where each pair encloses a link, pair by pair, as byte spans (first byte, one past the last).
using PlainSpans = std::vector<std::vector<std::pair<qsizetype, qsizetype>>>;

// Comparing the page's bytes with the pairs' texts, folded to lower case.
class PlainMatch {
public:
    explicit PlainMatch(const QByteArray& page)
        : myBytes(page.constData())
        , mySize(page.size()) {}

    // How many bytes at `at` stand for the lower-case character `c`; the long s and the Kelvin sign fold to
    // "s" and "k" in a case-blind search.
    qsizetype LetterAt(qsizetype at, char c) const {
        if (at >= mySize)
            return 0;
        const char b = myBytes[at];
        if (b == c || (c >= 'a' && c <= 'z' && b == c - 32))
            return 1;
        if (c == 's' && at + 1 < mySize && b == '\xC5' && myBytes[at + 1] == '\xBF')
            return 2;
        if (c == 'k' && at + 2 < mySize && b == '\xE2' && myBytes[at + 1] == '\x84' &&
            myBytes[at + 2] == '\xAA')
            return 3;
        return 0;
    }
    // One past the text standing at `at`, its first `skip` characters taken as read; -1 when it does not.
    qsizetype TextAt(qsizetype at, const QByteArray& text, qsizetype skip = 0) const {
        for (qsizetype i = skip; i < text.size(); ++i) {
            const qsizetype length = LetterAt(at, text[i]);
            if (length == 0)
                return -1;
            at += length;
        }
        return at;
    }

    const char* myBytes;
    qsizetype mySize;
};

// The next place at or after `from` of a byte, or of either case of a letter, found with memchr; the other
// case's next place is kept until passed.
class PlainFinder {
public:
    PlainFinder(const PlainMatch& match, char lower)
        : myMatch(match)
        , myLower(lower)
        , myUpper(lower >= 'a' && lower <= 'z' ? char(lower - 32) : lower) {}
    qsizetype Next(qsizetype from) {
        const qsizetype lower = Find(from, myLower);
        if (myUpper == myLower)
            return lower;
        if (myNextUpper != -1 && myNextUpper < from)
            myNextUpper = Find(from, myUpper);
        if (myNextUpper >= 0 && (lower < 0 || myNextUpper < lower))
            return myNextUpper;
        return lower;
    }

private:
    qsizetype Find(qsizetype from, char c) const {
        const void* found = std::memchr(myMatch.myBytes + from, c, size_t(myMatch.mySize - from));
        return found ? static_cast<const char*>(found) - myMatch.myBytes : -1;
    }
    const PlainMatch& myMatch;
    char myLower;
    char myUpper;
    qsizetype myNextUpper = -2;
};

std::vector<QByteArray> LowerTexts(bool starts) {
    std::vector<QByteArray> texts;
    for (const VmLinkTable::TagPair& pair : VmLinkTable::TagPairs())
        texts.push_back((starts ? pair.start : pair.end).toLower().toLatin1());
    return texts;
}

// The floor's scan: pair by pair, memchr for the first byte of the start text, then of the end text.
PlainSpans MemchrSpans(const QByteArray& page) {
    const std::vector<QByteArray> starts = LowerTexts(true);
    const std::vector<QByteArray> ends = LowerTexts(false);
    const PlainMatch match(page);
    PlainSpans spans(starts.size());
    for (size_t k = 0; k < starts.size(); ++k) {
        PlainFinder findStart(match, starts[k][0]);
        PlainFinder findEnd(match, ends[k][0]);
        for (qsizetype at = 0; at < page.size();) {
            const qsizetype start = findStart.Next(at);
            if (start < 0)
                break;
            const qsizetype begin = match.TextAt(start + 1, starts[k], 1);
            if (begin < 0) {
                at = start + 1;
                continue;
            }
            qsizetype end = begin;
            qsizetype after = -1;
            while (end >= 0 && end < page.size()) {
                end = findEnd.Next(end);
                if (end < 0)
                    break;
                after = match.TextAt(end + 1, ends[k], 1);
                if (after >= 0)
                    break;
                ++end;
            }
            if (after < 0)
                break;
            spans[k].emplace_back(begin, end);
            at = after;
        }
    }
    return spans;
}

// The other scan: one pass over the bytes, each looked up among the first letters of the start texts.
PlainSpans TableSpans(const QByteArray& page) {
    const std::vector<QByteArray> starts = LowerTexts(true);
    const std::vector<QByteArray> ends = LowerTexts(false);
    const int count = int(starts.size());
    quint32 firstLetters[256] = {};
    for (int k = 0; k < count; ++k) {
        const char first = starts[size_t(k)][0];
        firstLetters[uchar(first)] |= 1u << k;
        if (first >= 'a' && first <= 'z')
            firstLetters[uchar(first - 32)] |= 1u << k;
    }
    const PlainMatch match(page);
    const char* const bytes = page.constData();
    const qsizetype size = page.size();
    PlainSpans spans(static_cast<size_t>(count));
    std::vector<qsizetype> from(size_t(count), 0);
    quint32 open = (1u << count) - 1;
    for (qsizetype at = 0; at < size && open; ++at) {
        for (quint32 candidates = firstLetters[uchar(bytes[at])] & open; candidates;
             candidates &= candidates - 1) {
            const int k = std::countr_zero(candidates);
            const qsizetype begin = at < from[size_t(k)] ? -1 : match.TextAt(at, starts[size_t(k)]);
            if (begin < 0)
                continue;
            // The end texts start with a quote or "<", found with memchr.
            qsizetype end = begin;
            qsizetype after = -1;
            while (end < size) {
                const void* first = std::memchr(bytes + end, ends[size_t(k)][0], size_t(size - end));
                if (!first)
                    break;
                end = static_cast<const char*>(first) - bytes;
                after = match.TextAt(end, ends[size_t(k)]);
                if (after >= 0)
                    break;
                ++end;
            }
            if (after < 0) {
                open &= ~(1u << k);
                continue;
            }
            spans[size_t(k)].emplace_back(begin, end);
            from[size_t(k)] = after;
        }
    }
    return spans;
}

// The links the spans hold, pair by pair: decoded, resolved as the table resolves them, kept once.
QStringList PlainLinks(const QString& pageURL, const QByteArray& page, const PlainSpans& spans) {
    QStringList links;
    QSet<QString> seen;
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    for (const auto& pairSpans : spans) {
        for (const auto& [begin, end] : pairSpans) {
            if (end - begin > 3 * VmLinkTable::kMaxLinkLength)
                continue;
            QString link = decoder.decode(QByteArrayView(page.constData() + begin, end - begin));
            if (link.size() > VmLinkTable::kMaxLinkLength)
                continue;
            if (!link.contains(u"://"_s) && !link.contains(u"mailto:"_s, Qt::CaseInsensitive) &&
                !link.contains(u"aim:"_s, Qt::CaseInsensitive))
                link = QUrl(pageURL).resolved(QUrl(link)).toString();
            if (link.startsWith(u"javascript:"_s, Qt::CaseInsensitive))
                continue;
            QString folded = link.toCaseFolded();
            if (!seen.contains(folded)) {
                seen.insert(std::move(folded));
                links.append(std::move(link));
            }
        }
    }
    return links;
}

// The plainest checked list a view can show: the links and a flag per row.
class PlainChecks final : public QAbstractTableModel {
public:
    explicit PlainChecks(const QStringList& links)
        : myLinks(links)
        , myChecked(size_t(links.size()), 0) {}
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(myLinks.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (index.column() == 0 && role == Qt::CheckStateRole)
            return myChecked[size_t(index.row())] ? Qt::Checked : Qt::Unchecked;
        if (index.column() == 1 && role == Qt::DisplayRole)
            return myLinks[index.row()];
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return QAbstractTableModel::flags(index) | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
    }
    // Marks the rows `hit` accepts and answers how many are marked.
    template <typename Hit> qsizetype Mark(const Hit& hit) {
        for (qsizetype i = 0; i < myLinks.size(); ++i)
            myChecked[size_t(i)] = hit(myLinks[i]) ? 1 : 0;
        const qsizetype count = std::count(myChecked.cbegin(), myChecked.cend(), 1);
        if (!myLinks.isEmpty())
            Q_EMIT dataChanged(index(0, 0), index(int(myLinks.size()) - 1, 0), {Qt::CheckStateRole});
        return count;
    }

private:
    QStringList myLinks;
    std::vector<quint8> myChecked;
};

class Analyser {
public:
    Analyser() { myServer.SetDefaultAnswer(VmScriptedHttpServer::Reply(200, {})); }

    // A new window with the page analysed, shown. Answers the longest time its GUI thread was held from the
    // moment the page was in until the list showed its links (the fetch before it, with the server on the
    // same thread, is left out).
    double Analyse(const QByteArray& page) {
        Close();
        myServer.SetAnswer("/page.html", VmScriptedHttpServer::Reply(200, page));
        myWindow = DiscoverWindow::Instance();
        myWindow->resize(600, 500);
        myWindow->show();
        QCoreApplication::processEvents();
        double longest = 0;
        QElapsedTimer sinceTurn;
        QTimer turns;
        turns.setInterval(0);
        QObject::connect(&turns, &QTimer::timeout, [&] {
            longest = std::max(longest, double(sinceTurn.nsecsElapsed()) / 1e6);
            sinceTurn.restart();
        });
        QObject::connect(&myWindow->Engine(), &VmDiscoverEngine::StatusChanged, &turns,
                         [&](const QString& status) {
                             if (status == u"URL downloaded..."_s && !turns.isActive()) {
                                 sinceTurn.start();
                                 turns.start();
                             }
                         });
        QEventLoop shown;
        QObject::connect(&myWindow->Engine(), &VmDiscoverEngine::PageAnalysed, &shown, [&] {
            // The list is filled in the same turn; the window paints before the next one.
            QTimer::singleShot(0, &shown, &QEventLoop::quit);
        });
        myWindow->SetURL(myServer.BaseUrl() + u"/page.html"_s);
        myWindow->StartDiscovery();
        shown.exec();
        turns.stop();
        return std::max(longest, double(sinceTurn.nsecsElapsed()) / 1e6);
    }
    DiscoverWindow* Window() const { return myWindow; }
    void Close() {
        if (myWindow) {
            myWindow->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

private:
    VmScriptedHttpServer myServer;
    DiscoverWindow* myWindow = nullptr;
};

// Both pages' extraction beside its floor; false when the lists differ.
bool Extraction(const char* what, const QByteArray& page, int links) {
    std::printf("\n== %d links in %s of %.1f MB\n", links, what, double(page.size()) / 1e6);
    const QString pageURL = u"http://h/dir/page.html"_s;
    QStringList found;
    const VmBench::Timing extraction = VmBench::Best([] {},
                                                     [&] {
                                                         VmLinkTable table;
                                                         table.AddLinksOfPage(pageURL, page);
                                                         found = table.Links();
                                                     },
                                                     3);
    QStringList plain;
    const VmBench::Timing floor =
        VmBench::Best([] {}, [&] { plain = PlainLinks(pageURL, page, MemchrSpans(page)); }, 3);
    QStringList table;
    const VmBench::Timing tableFloor =
        VmBench::Best([] {}, [&] { table = PlainLinks(pageURL, page, TableSpans(page)); }, 3);
    VmBench::Report("AddLinksOfPage, all ten pairs", extraction, floor, VmBench::WithinRatio(1.5));
    VmBench::Report("AddLinksOfPage / one-pass byte table", extraction, tableFloor, VmBench::Goal{});
    const bool same = found == plain && table == plain && found.size() == links;
    std::printf("    (%lld links found, the floors %lld and %lld: %s)\n",
                static_cast<long long>(found.size()), static_cast<long long>(plain.size()),
                static_cast<long long>(table.size()), same ? "the same list" : "WRONG: the lists differ");
    return same;
}

void Responsiveness(Analyser& analyser, const char* what, const QByteArray& page) {
    VmLinkTable table;
    const double whole =
        VmBench::MillisecondsOf([&] { table.AddLinksOfPage(u"http://h/page.html"_s, page); });
    const double held = analyser.Analyse(page);
    // What any list of these rows costs the GUI thread at least: a bare view taking them and painting.
    PlainChecks plain(table.Links());
    QTreeView plainView;
    plainView.setUniformRowHeights(true);
    plainView.setRootIsDecorated(false);
    plainView.resize(analyser.Window()->findChild<QWidget*>(u"URLsListbox"_s)->size());
    plainView.show();
    QCoreApplication::processEvents();
    const double shown = VmBench::MillisecondsOf([&] {
        plainView.setModel(&plain);
        plainView.repaint();
    });
    std::printf("%-46s GUI thread held at most %8.1f ms | bare view taking the rows %8.1f ms | whole "
                "extraction %8.1f ms\n",
                what, held, shown, whole);
}

void Selection(Analyser& analyser, int rows) {
    analyser.Analyse(LinkPage(rows));
    DiscoverWindow* window = analyser.Window();
    auto* list = window->findChild<QWidget*>(u"URLsListbox"_s);
    const QStringList links = window->Engine().Links().Links();
    std::printf("\n== %lld rows\n", static_cast<long long>(links.size()));

    PlainChecks plain(links);
    QTreeView plainView;
    plainView.setUniformRowHeights(true);
    plainView.setRootIsDecorated(false);
    plainView.setModel(&plain);
    plainView.resize(list->size());
    plainView.show();

    const int runs = 3;
    // The goal is set for lists up to 136,000 rows; larger ones show the growth.
    const double goal = rows <= 136000 ? 150 : 0;
    qsizetype marked = 0;
    const auto choose = [window](const QString& item) {
        return [window, item] {
            window->HandleSpecificSelection(item);
        };
    };
    const auto plainMark = [&](const auto& hit) {
        return [&plain, &marked, hit] {
            marked = plain.Mark(hit);
        };
    };
    const auto all = [](const QString&) {
        return true;
    };
    const auto none = [](const QString&) {
        return false;
    };

    VmBench::Report("\"Select all\"",
                    VmBench::Best(choose(u"Deselect all"_s), choose(u"Select all"_s), runs, window),
                    VmBench::Best(plainMark(none), plainMark(all), runs, &plainView), goal);
    VmBench::Report("\"Deselect all\"",
                    VmBench::Best(choose(u"Select all"_s), choose(u"Deselect all"_s), runs, window),
                    VmBench::Best(plainMark(all), plainMark(none), runs, &plainView), goal);
    std::vector<QStringMatcher> images;
    for (const QString& entry : u".gif,.jpg,.jpeg,.tiff,.tif,.png,.bmp,.tar"_s.split(u','))
        images.emplace_back(entry, Qt::CaseInsensitive);
    const auto isImage = [&images](const QString& link) {
        return std::any_of(images.cbegin(), images.cend(),
                           [&link](const QStringMatcher& entry) { return entry.indexIn(link) >= 0; });
    };
    VmBench::Report("\"Images\"", VmBench::Best(choose(u"Select all"_s), choose(u"Images"_s), runs, window),
                    VmBench::Best(plainMark(all), plainMark(isImage), runs, &plainView), goal);
    std::printf("(%lld image rows)\n", static_cast<long long>(marked));
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    VmMemorySettings settings;
    const std::vector<int> sizes = VmBench::SizesFromArguments(argc, argv, {19000, 136000});

    int wordyLinks = 0;
    const QByteArray wordy = WordyPage(wordyLinks);
    int denseLinks = 0;
    const QByteArray dense = LinkPage(denseLinks, kPageBytes);
    bool right = Extraction("a text page", wordy, wordyLinks);
    right = Extraction("a page of links", dense, denseLinks) && right;

    std::printf("\n");
    Analyser analyser;
    Responsiveness(analyser, "window analysing the 20 MB text page", wordy);
    int million = 1000000;
    Responsiveness(analyser, "window analysing 1,000,000 links", LinkPage(million));
    for (int rows : sizes)
        Selection(analyser, rows);
    analyser.Close();
    return right ? 0 : 1;
}
