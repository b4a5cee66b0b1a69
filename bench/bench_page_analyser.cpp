// Link extraction of the page analyser on a page of about 22 MB with about 19,000 links spread over the ten
// tag pairs. The floor is the plain scan every extraction needs at least: the same bytes decoded from UTF-8
// and searched once, ignoring case, for one pair's start text, reading every character once.

#include "downloads/VmLinkTable.h"

#include "VmBenchTiming.h"

#include <QCoreApplication>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QList<VmLinkTable::TagPair>& pairs = VmLinkTable::TagPairs();
    QByteArray page;
    page.reserve(23 * 1000 * 1000);
    const QByteArray filler =
        QByteArrayLiteral(
            "<p class=\"text\">Some words of the page, in a paragraph that links nowhere at all; ") +
        QByteArrayLiteral("more words follow, with Umlaute \xc3\xa4\xc3\xb6 and entities &amp; here.</p>\n");
    int links = 0;
    while (page.size() < 22 * 1000 * 1000) {
        for (int i = 0; i < 10; ++i)
            page += filler;
        const VmLinkTable::TagPair& pair = pairs[links % pairs.size()];
        page += "<" + (links % 3 ? pair.start.toUtf8() : pair.start.toUpper().toUtf8()) + "http://host" +
                QByteArray::number(links % 97) + ".example.com/file" + QByteArray::number(links) + ".html" +
                pair.end.toUtf8() + ">\n";
        ++links;
    }
    std::printf("page of %.1f MB with %d links\n", double(page.size()) / 1e6, links);

    qsizetype found = 0;
    const VmBench::Timing extraction = VmBench::Best([] {},
                                                     [&] {
                                                         VmLinkTable table;
                                                         table.AddLinksOfPage(u"http://h/page.html"_s, page);
                                                         found = table.Count();
                                                     },
                                                     3);
    qsizetype hits = 0;
    const VmBench::Timing floor =
        VmBench::Best([] {},
                      [&] {
                          const QString text = QString::fromUtf8(page);
                          hits = 0;
                          for (qsizetype at = text.indexOf(pairs[0].start, 0, Qt::CaseInsensitive); at >= 0;
                               at = text.indexOf(pairs[0].start, at + 1, Qt::CaseInsensitive))
                              ++hits;
                      },
                      3);
    VmBench::Report("AddLinksOfPage, all ten pairs", extraction, floor);
    std::printf("(%lld links found; the floor found %lld starts of the first pair)\n",
                static_cast<long long>(found), static_cast<long long>(hits));
    return found == links ? 0 : 1;
}
