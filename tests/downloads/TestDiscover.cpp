/*
 * Tests link discovery at three levels. First, the byte scanner for tag pairs is compared against
 * a plain case-blind search of the decoded page. Second, the link table is checked for how it
 * resolves, removes duplicates, filters and limits links, and for how it keeps marks across pages
 * and late additions. Third, the engine fetches pages from a scripted HTTP server, works through
 * its queue, reports failures through its status text and drops a page whose analysis a new fetch
 * overtakes. The engine tests move it along only by calling CheckForResults, which AnalysePages
 * does in a loop.
 */
#include "core/VmWorkPool.h"
#include "downloads/VmDiscoverEngine.h"
#include "downloads/VmLinkTable.h"
#include "support/VmScriptedHttpServer.h"
#include "support/VmTestPrograms.h"

#include <QSignalSpy>
#include <QStringDecoder>
#include <QTest>
#include <QThreadPool>

using namespace Qt::StringLiterals;

class TestDiscover : public QObject {
    Q_OBJECT
private:
    // Runs timer steps until the engine has analysed `pages` pages or has nothing left to fetch or analyse.
    // How long a page takes is the machine's: the steps follow the engine rather than a guess of that time
    // (a fetch that stalls ends by the engine's own stall limit).
    static void AnalysePages(VmDiscoverEngine& engine, int pages) {
        // The spies are made before the loop so that signals raised inside CheckForResults are
        // counted.
        QSignalSpy analysed(&engine, &VmDiscoverEngine::PageAnalysed);
        QSignalSpy failed(&engine, &VmDiscoverEngine::FetchFailed);
        // A failed fetch ends the wait at once, so the count below fails instead of waiting out
        // the engine.
        while (analysed.count() < pages && failed.isEmpty() &&
               (engine.IsDownloadActive() || !engine.Queue().isEmpty())) {
            QTest::qWait(10);
            // Each short wait lets network and pool events run, and CheckForResults then takes in
            // what they produced.
            engine.CheckForResults();
        }
        // If the loop stopped because of a failure or because the queue ran dry, the count falls
        // short and the test fails here.
        QCOMPARE(analysed.count(), pages);
    }

private Q_SLOTS:
    // The scan of a page's bytes finds the texts that one case-blind scan per pair of the decoded page finds,
    // on pages made of the pairs' texts in mixed case, overlapping and unterminated, with letters whose case
    // folding meets ASCII (also just before the byte a text is looked for by), other characters, broken
    // UTF-8 and byte order marks; for the ten pairs, and for pairs whose start texts hold only letters.
    void onePassMatchesPassPerPair() {
        // With "so" and "os" the texts overlap: in "sos" the start ends at offset 2, no "os"
        // follows it, so no text is found.
        const QList<VmLinkTable::TagPair> letterPairs{
            {u"ask"_s, u"k"_s}, {u"href=\""_s, u"\""_s}, {u"so"_s, u"os"_s}};
        // Besides plain characters, the pieces hold two-byte and four-byte characters, lone lead
        // and continuation bytes, and a byte order mark that can land anywhere in a page.
        QList<QByteArray> pieces{"x",
                                 " ",
                                 "\"",
                                 "<",
                                 "\xC5\xBF" /* long s */,
                                 "\xE2\x84\xAA" /* Kelvin */,
                                 "\xC3\xA9",
                                 "\xF0\x9F\x98\x80",
                                 "\xC5",
                                 "\xE2\x84",
                                 "\x80",
                                 "\xFF",
                                 "\xEF\xBB\xBF" /* BOM */};
        for (const VmLinkTable::TagPair& pair : VmLinkTable::TagPairs() + letterPairs) {
            // Each pair's start and end go in both as written and upper-cased, so the case-blind
            // match is exercised.
            pieces << pair.start.toUtf8() << pair.start.toUpper().toUtf8() << pair.end.toUtf8()
                   << pair.end.toUpper().toUtf8();
            // The start without its last character, for example href= without its quote, gives
            // starts that must not count.
            pieces << pair.start.left(pair.start.size() - 1).toUtf8();
        }
        // These pieces spell tag words with the long s or the Kelvin sign in place of s or k, so
        // the byte scan and the decoded search must treat them alike.
        pieces << "HREF=\"IMG SRC=\""
               << "<link><url></link>"
               << "<lin\xE2\x84\xAA>"
               << "img \xC5\xBFrc=\""
               << "xmln\xC5\xBF=\""
               << "bac\xE2\x84\xAAground=\""
               << "="
               << "("
               << ">"
               << "URL(";
        // This is a linear congruential generator with a fixed seed, so every run builds the same
        // 800 pages. The shift drops the low bits, whose periods are short.
        quint32 seed = 7;
        const auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return seed >> 8;
        };
        for (int round = 0; round < 800; ++round) {
            // Odd rounds use the letter pairs and even rounds use the table's pairs, so each set
            // gets 400 pages.
            const QList<VmLinkTable::TagPair>& pairs = round % 2 ? letterPairs : VmLinkTable::TagPairs();
            QByteArray bytes;
            // A page has 0 to 59 pieces, so empty pages are tested too.
            const int length = int(next() % 60);
            for (int i = 0; i < length; ++i)
                bytes += pieces[int(next() % quint32(pieces.size()))];
            const QString page = QString::fromUtf8(bytes);
            // For each pair, in the pairs' order, this holds the byte offsets of every text found
            // between a start and its end.
            const QList<VmLinkTable::Spans> found = VmLinkTable::FindSpans(bytes, pairs);
            for (qsizetype k = 0; k < pairs.size(); ++k) {
                QStringList expected;
                qsizetype from = 0;
                // This is the reference search. After a text, searching resumes past its end, so
                // texts never overlap, and a start with no end stops the pair. For HREF="a"
                // href="b with href=": the start is at 0, the text "a" spans 6 to 7 and the search
                // resumes at 8. The next start is at 9, but no quote follows it, so the result is
                // just "a".
                for (;;) {
                    const qsizetype start = page.indexOf(pairs[k].start, from, Qt::CaseInsensitive);
                    if (start < 0)
                        break;
                    const qsizetype begin = start + pairs[k].start.size();
                    const qsizetype end = page.indexOf(pairs[k].end, begin, Qt::CaseInsensitive);
                    if (end < 0)
                        break;
                    expected.append(page.mid(begin, end - begin));
                    from = end + pairs[k].end.size();
                }
                QStringList texts;
                // The decoder is stateless so each span decodes alone, and it keeps a leading byte
                // order mark as a character instead of skipping it.
                QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                                 QStringDecoder::Flag::ConvertInitialBom);
                for (const auto& [begin, end] : found[k])
                    texts.append(decoder.decode(bytes.mid(begin, end - begin)));
                // The hex dump of the page lets a failing page be rebuilt exactly.
                if (texts != expected)
                    QFAIL(qPrintable(u"pair "_s + pairs[k].start + u" on page: "_s +
                                     QString::fromLatin1(bytes.toHex(' '))));
            }
        }
    }

    void extraction_data() {
        QTest::addColumn<QString>("pageURL");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("links");
        // Relative links resolve against the folder holding the page, so the folder address and
        // the file address give the same results for a.html.
        const QString dir = u"http://h/d/"_s, file = u"http://h/d/page.html"_s;
        QTest::newRow("folder page") << dir << u"<a href=\"a.html\"><a href=\"/x.html\">"_s
                                     << QStringList{u"http://h/d/a.html"_s, u"http://h/x.html"_s};
        // Links come grouped by the pair that found them, not by their place on the page: img.gif
        // stands first on the page but last in the list.
        QTest::newRow("file page: its folder, the host's root, parent steps, query and fragment")
            << file
            << u"<img src=\"img.gif\"><a href=\"../up.html?q#f\"><a href=\"/hello.txt\"><a "
               u"href=\"small2.bin\">"
               u"<a href=\"?p=2\"><a href=\"#top\"><a href=\"//cdn/x.js\">"_s
            << QStringList{u"http://h/up.html?q#f"_s,     u"http://h/hello.txt"_s,
                           u"http://h/d/small2.bin"_s,    u"http://h/d/page.html?p=2"_s,
                           u"http://h/d/page.html#top"_s, u"http://cdn/x.js"_s,
                           u"http://h/d/img.gif"_s};
        // An empty value resolves to the page's own address.
        QTest::newRow("empty value is the page itself") << file << u"<a href=\"\">"_s << QStringList{file};
        QTest::newRow("capital tag keeps link case")
            << file << u"<A HREF=\"http://Other/X.html\">"_s << QStringList{u"http://Other/X.html"_s};
        QTest::newRow("case duplicates: first spelling stays")
            << file << u"href=\"http://a/X\" href=\"http://A/x\""_s << QStringList{u"http://a/X"_s};
        // Not even go/aim:x is resolved against the page address.
        QTest::newRow("mail and chat stand as they are")
            << file << u"href=\"mailto:a@b\" href=\"aim:goim\" href=\"go/aim:x\""_s
            << QStringList{u"mailto:a@b"_s, u"aim:goim"_s, u"go/aim:x"_s};
        // Links starting with javascript: go in any letter case, even when an address appears
        // inside the call.
        QTest::newRow("javascript: links removed")
            << file
            << u"href=\"javascript:x('http://a')\" href=\"JavaScript:y('ftp://b')\" href=\"javascript:go()\""_s
            << QStringList();
        // The href inside the link tag is found by the href pair before the literal link and url
        // tags, which gives this order.
        QTest::newRow("literal link tags only")
            << file
            << u"<link>http://a/feed</link><link rel=\"x\" href=\"http://a/css\"><url>http://a/u</url>"_s
            << QStringList{u"http://a/css"_s, u"http://a/feed"_s, u"http://a/u"_s};
        QTest::newRow("unterminated value ends the pair")
            << file << u"href=\"http://a/1\" href=\"http://a/2"_s << QStringList{u"http://a/1"_s};
        // Neither an unquoted url( nor a single-quoted href is found, so these two links are
        // missing from the expected list.
        QTest::newRow("other pairs")
            << file
            << u"background=\"http://a/b\" codebase=\"http://a/c\" pluginspace=\"http://a/p\" "
               u"xmlns=\"http://a/n\" "
               u"url(\"http://a/s\") embed src=\"http://a/e\" url(http://a/unquoted) href='http://a/single'"_s
            << QStringList{u"http://a/b"_s, u"http://a/c"_s, u"http://a/p"_s,
                           u"http://a/n"_s, u"http://a/s"_s, u"http://a/e"_s};
        QTest::newRow("no tags") << file << u"plain text"_s << QStringList();
    }

    void extraction() {
        QFETCH(QString, pageURL);
        QFETCH(QString, page);
        QFETCH(QStringList, links);
        VmLinkTable table;
        table.AddLinksOfPage(pageURL, page.toUtf8());
        QCOMPARE(table.Links(), links);
        // Count must agree with the number of links listed.
        QCOMPARE(table.Count(), links.size());
    }

    void marksSurviveLaterPages() {
        VmLinkTable table;
        table.AddLinksOfPage(u"http://h/1"_s, "href=\"http://a/x\"");
        table.SetChecked(u"HTTP://A/X"_s, true);
        table.SetChecked(u"http://unknown/"_s, true);
        table.AddLinksOfPage(u"http://h/2"_s, "href=\"http://a/X\" href=\"http://a/y\"");
        QCOMPARE(table.Links(), (QStringList{u"http://a/x"_s, u"http://a/y"_s}));
        QVERIFY(table.IsChecked(u"http://a/x"_s));
        QVERIFY(!table.IsChecked(u"http://a/y"_s));
        QVERIFY(!table.Contains(u"http://unknown/"_s));
    }

    // A page worked out from a snapshot that another page overtook still joins the table as adding it
    // last gives: no link twice, the first spelling kept, marks untouched.
    void additionAfterTheTableMovedOn() {
        VmLinkTable table;
        table.AddLinksOfPage(u"http://h/"_s, "href=\"http://a/1\"");
        table.SetChecked(u"http://a/1"_s, true);
        VmLinkTable::Addition late = VmLinkTable::Prepare(table.TakeSnapshot(), u"http://h/"_s,
                                                          "href=\"http://A/2\" href=\"http://a/3\"");
        table.AddLinksOfPage(u"http://h/"_s, "href=\"http://a/2\" href=\"http://a/4\"");
        table.Apply(late);
        QCOMPARE(table.Links(),
                 (QStringList{u"http://a/1"_s, u"http://a/2"_s, u"http://a/4"_s, u"http://a/3"_s}));
        QVERIFY(table.IsChecked(u"http://a/1"_s));
        QCOMPARE(table.CheckedCount(table.Count()), 1);
    }

    // The limit counts characters, however many bytes each takes in the page.
    void oversizedLinkSkipped_data() {
        QTest::addColumn<QByteArray>("character");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("kept");
        const int limit = int(VmLinkTable::kMaxLinkLength);
        QTest::newRow("ASCII at the limit") << QByteArray("a") << limit << true;
        QTest::newRow("ASCII over it") << QByteArray("a") << limit + 1 << false;
        QTest::newRow("three-byte characters at the limit") << QByteArray("\xE2\x82\xAC") << limit << true;
        QTest::newRow("three-byte characters over it") << QByteArray("\xE2\x82\xAC") << limit + 1 << false;
        // Each broken byte counts as one character, so limit + 1 of them is over the limit.
        QTest::newRow("broken bytes over it") << QByteArray("\xFF") << limit + 1 << false;
    }

    void oversizedLinkSkipped() {
        QFETCH(QByteArray, character);
        QFETCH(int, count);
        QFETCH(bool, kept);
        VmLinkTable table;
        const QByteArray link = "http://h/" + character.repeated(count - 9);
        // The second link shows that scanning goes on after a skipped link.
        table.AddLinksOfPage(u"http://h"_s, "href=\"" + link + "\" href=\"http://a/ok\"");
        const QStringList expected =
            kept ? QStringList{QString::fromUtf8(link), u"http://a/ok"_s} : QStringList{u"http://a/ok"_s};
        QCOMPARE(table.Links(), expected);
    }

    void fetchAnalyseAndQueue() {
        VmScriptedHttpServer server;
        server.SetAnswer("/start/",
                         VmScriptedHttpServer::Reply(200, "<a href=\"p1\"> <a href=\"http://x/A\">"));
        server.SetAnswer("/start/p1", VmScriptedHttpServer::Reply(200, ""));
        // The path with a space arrives percent-encoded, so its answer is registered as %20.
        server.SetAnswer("/d/two%20links.html",
                         VmScriptedHttpServer::Reply(
                             200, "<a href=\"http://x/a\"><a href=\"small2.bin\"><a href=\"/hello.txt\">"));
        VmDiscoverEngine engine;
        QSignalSpy status(&engine, &VmDiscoverEngine::StatusChanged);
        QSignalSpy started(&engine, &VmDiscoverEngine::QueuedPageStarting);

        const QString start = server.BaseUrl() + u"/start/"_s;
        engine.Fetch(start);
        QVERIFY(engine.IsDownloadActive());
        AnalysePages(engine, 1);
        QVERIFY(!engine.IsDownloadActive());
        // p1 resolves against the /start/ folder.
        QCOMPARE(engine.Links().Links(), (QStringList{start + u"p1"_s, u"http://x/A"_s}));
        QCOMPARE(status.first().first().toString(), u"Starting..."_s);
        QCOMPARE(status.last().first().toString(), u"URL retrieved"_s);
        // Exactly the HTTP client's headers and the fixed agent.
        const auto& request = server.ParsedRequests().first();
        // The header names must match in this exact order, with nothing added.
        QCOMPARE(request.HeaderNames(),
                 (QList<QByteArray>{"Host", "Accept", "Accept-Language", "User-Agent"}));
        QCOMPARE(request.Header("Accept"), QByteArray("*/*"));
        QCOMPARE(request.Header("Accept-Language"), QByteArray("en"));
        QCOMPARE(request.Header("User-Agent"), VmDiscoverEngine::UserAgent().toUtf8());

        // An empty page still lets the queue go on to the next page.
        engine.Queue() << std::make_shared<VmURL>(start + u"p1"_s)
                       << std::make_shared<VmURL>(server.BaseUrl() + u"/d/two links.html"_s);
        // The empty p1 page still counts as analysed.
        AnalysePages(engine, 2);
        QCOMPARE(started.count(), 2);
        QVERIFY(engine.Queue().isEmpty());
        QCOMPARE(engine.Links().Links(),
                 (QStringList{start + u"p1"_s, u"http://x/A"_s, server.BaseUrl() + u"/d/small2.bin"_s,
                              server.BaseUrl() + u"/hello.txt"_s}));
        // Three requests in total: the start page and the two queued pages.
        QCOMPARE(server.Requests().size(), 3);
    }

    void errorHoldsTheQueue() {
        VmScriptedHttpServer server;
        server.SetAnswer("/ok", VmScriptedHttpServer::Reply(200, "href=\"http://a/1\""));
        VmDiscoverEngine engine;
        QSignalSpy pictures(&engine, &VmDiscoverEngine::PictureChanged);
        // Port 1 on the local machine is taken to refuse the connection, so the fetch ends in the
        // Error picture.
        engine.Fetch(u"http://127.0.0.1:1/closed"_s);
        QTRY_VERIFY(!pictures.isEmpty() && pictures.last().first().value<VmDiscoverEngine::Picture>() ==
                                               VmDiscoverEngine::Picture::Error);
        engine.Queue() << std::make_shared<VmURL>(server.BaseUrl() + u"/ok"_s);
        // After the error, the queued page stays in the queue while IsDownloadActive still reports
        // true.
        engine.CheckForResults();
        QVERIFY(engine.IsDownloadActive());
        QCOMPARE(engine.Queue().size(), 1);
        // Only an explicit fetch gets the engine going again.
        engine.Fetch(server.BaseUrl() + u"/ok"_s);
        AnalysePages(engine, 1);
        QCOMPARE(engine.Links().Links(), QStringList{u"http://a/1"_s});
    }

    void failedFetchShowsWhyAndAnalysesNothing_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("status");
        QTest::newRow("error page") << u"/missing page.html"_s
                                    << u"The page could not be fetched (Error 404)."_s;
        QTest::newRow("crawling page") << u"/drip.html"_s << u"The page could not be fetched (E-Timeout)."_s;
        QTest::newRow("page told beyond the largest")
            << u"/told.html"_s << u"The page could not be fetched (E-Too Large)."_s;
        QTest::newRow("malformed address")
            << u"no address"_s << u"The page could not be fetched (E-Malformed Address)."_s;
    }
    void failedFetchShowsWhyAndAnalysesNothing() {
        QFETCH(QString, path);
        QFETCH(QString, status);
        VmScriptedHttpServer server;
        server.SetAnswer("/missing%20page.html",
                         VmScriptedHttpServer::Reply(404, "<a href=\"http://error/page\">"));
        server.SetAnswer("/drip.html", VmScriptedHttpServer::Drip("<a href=\"http://slow/page\">", 1, 200));
        // Its head tells a length far beyond the largest page; the connection stays open after a few bytes.
        VmScriptedHttpServer::Answer told = VmScriptedHttpServer::Reply(200, "<a href=\"http://told/page\">");
        // The real length is not sent. Instead the head claims a huge length and the connection is
        // left open, so only the claim can end the fetch.
        told.announceLength = false;
        told.headers = {"Content-Length: 99999999999999"};
        told.staysOpen = true;
        server.SetAnswer("/told.html", told);
        // Gives up on a page that comes at fewer than 64 bytes a second for two seconds.
        VmDiscoverEngine engine({64, 2});
        QSignalSpy statuses(&engine, &VmDiscoverEngine::StatusChanged);
        // The malformed address is passed as it is, without the server's base.
        engine.Fetch(path.startsWith(u'/') ? server.BaseUrl() + path : path);
        QTRY_VERIFY_WITH_TIMEOUT(!statuses.isEmpty() && statuses.last().first().toString() == status, 8000);
        // Further results checks after a failure must add no links.
        for (int i = 0; i < 3; ++i) {
            engine.CheckForResults();
        }
        QVERIFY(engine.Links().Links().isEmpty());
    }

    void pageAboveSixteenMegabytesIsAnalysed() {
        VmScriptedHttpServer server;
        // The link sits past 17 MiB of spaces, so it is found only if the whole page is analysed.
        QByteArray page(17 * 1024 * 1024, ' ');
        page += "<a href=\"http://far/end\">";
        server.SetAnswer("/huge.html", VmScriptedHttpServer::Reply(200, page));
        VmDiscoverEngine engine;
        engine.Fetch(server.BaseUrl() + u"/huge.html"_s);
        AnalysePages(engine, 1);
        QCOMPARE(engine.Links().Links(), QStringList{u"http://far/end"_s});
    }

    // A page whose links are still being worked out when another fetch starts is dropped: its links never
    // join the table, and the engine reports only the new page.
    void fetchDuringAnalysisDropsThePage() {
        VmScriptedHttpServer server;
        QByteArray big;
        // With 20000 links, the analysis lasts long enough for the new fetch to start while it
        // runs.
        for (int i = 0; i < 20000; ++i)
            big += "<a href=\"http://old/" + QByteArray::number(i) + "\">";
        server.SetAnswer("/big", VmScriptedHttpServer::Reply(200, big));
        server.SetAnswer("/new", VmScriptedHttpServer::Reply(200, "<a href=\"http://new/1\">"));
        VmDiscoverEngine engine;
        QSignalSpy analysed(&engine, &VmDiscoverEngine::PageAnalysed);
        bool abandoned = false;
        // The handler acts only on the first "URL downloaded..." status. There, CheckForResults
        // starts the analysis, which the next check confirms.
        connect(&engine, &VmDiscoverEngine::StatusChanged, this, [&](const QString& status) {
            if (abandoned || status != u"URL downloaded..."_s)
                return;
            abandoned = true;
            engine.CheckForResults();
            QVERIFY(engine.IsAnalysing());
            // The zero-delay timer lets the status handler return before the new fetch starts
            // during the analysis.
            QTimer::singleShot(0, &engine, [&] {
                QVERIFY(engine.IsAnalysing());
                engine.Fetch(server.BaseUrl() + u"/new"_s);
            });
        });
        engine.Fetch(server.BaseUrl() + u"/big"_s);
        AnalysePages(engine, 1);
        // Waiting for the work pool, then for queued events, gives a late result of the dropped
        // page the chance to arrive before the checks.
        VmWorkPool()->waitForDone();
        QTest::qWait(10);
        QCOMPARE(analysed.count(), 1);
        QCOMPARE(engine.Links().Links(), QStringList{u"http://new/1"_s});
        QVERIFY(!engine.IsDownloadActive());
    }

    void authentication() {
        VmScriptedHttpServer server;
        VmScriptedHttpServer::Answer answer = VmScriptedHttpServer::Reply(200, "href=\"http://a/secret\"");
        // The server accepts the page only with these credentials.
        answer.credentials = "me:pw";
        server.SetAnswer("/auth", answer);
        VmDiscoverEngine engine;
        int asked = 0;
        // The authenticator fills in the user and password and returns true to go on; the test
        // counts how often it is asked.
        engine.SetAuthenticator([&](QString& user, QString& password) {
            ++asked;
            user = u"me"_s;
            password = u"pw"_s;
            return true;
        });
        engine.Fetch(server.BaseUrl() + u"/auth"_s);
        AnalysePages(engine, 1);
        QCOMPARE(asked, 1);
        QCOMPARE(engine.Links().Links(), QStringList{u"http://a/secret"_s});
    }
};

// The test runs without a window system.
VORL_TEST_GUILESS_MAIN(TestDiscover)
#include "TestDiscover.moc"
