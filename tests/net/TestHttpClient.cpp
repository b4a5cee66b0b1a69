#include "net/VmHttpClient.h"
#include "support/VmScriptedHttpServer.h"
#include "support/VmSlowLine.h"
#include "support/VmStallWatch.h"
#include "support/VmTestPrograms.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Records what the client reports, in order, and answers a 401 from a list.
class ProbeClient : public VmHttpClient {
public:
    QStringList events;
    QByteArray page;
    QList<QPair<QString, QString>> authorizationAnswers;
    int authorizationQuestions = 0;

protected:
    void Event_Connected() override { events.append(u"connected"_s); }
    void Event_DownloadComplete() override { events.append(u"complete"_s); }
    void Event_PageReceived(const QByteArray& body) override {
        events.append(u"page"_s);
        page = body;
    }
    void Event_Error(int code) override { events.append(u"error "_s + QString::number(code)); }
    bool Event_AuthenticationRequired(QString& user, QString& password) override {
        ++authorizationQuestions;
        if (authorizationAnswers.isEmpty()) {
            return false;
        }
        std::tie(user, password) = authorizationAnswers.takeFirst();
        return true;
    }
};

// Runs one request to its end; the code Finished reported, or -999 when nothing ended it in time.
int Wait(VmHttpClient& client, int milliseconds = 5000) {
    QSignalSpy finished(&client, &VmHttpClient::Finished);
    if (!finished.wait(milliseconds)) {
        return -999;
    }
    return finished.at(0).at(0).toInt();
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestHttpClient : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void requestsAsSent_data();
    void requestsAsSent();
    void encodedAddresses_data();
    void encodedAddresses();
    void badAddresses_data();
    void badAddresses();
    void brokenAnswers_data();
    void brokenAnswers();
    void statusHeadersAndBody();
    void errorPageNeverReachesTheFile();
    void authentication();
    void limits_data();
    void limits();
    void toldLengthAboveTheCapIsRefusedAtTheHead_data();
    void toldLengthAboveTheCapIsRefusedAtTheHead();
    void slowButSteadyLineIsNotCut();
    void uploadOverASlowLine_data();
    void uploadOverASlowLine();
    void uploadThroughATunnel_data();
    void uploadThroughATunnel();
    void oneByteChunksTakenInBulk_data();
    void oneByteChunksTakenInBulk();
    void headOnlyEndsAtTheHead_data();
    void headOnlyEndsAtTheHead();
    void requestBeyondTheMachineStopsUnderTest_data();
    void requestBeyondTheMachineStopsUnderTest();
};

void TestHttpClient::requestsAsSent_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("requestLine");
    // Header lines after Host, in order.
    QTest::addColumn<QList<QByteArray>>("headers");
    QTest::addColumn<QByteArray>("body");
    const QList<QByteArray> plain = {"Accept: */*", "Accept-Language: en"};
    QTest::newRow("GET, target with blanks and escapes")
        << u"get"_s << QByteArray("GET /a%20b/c%20d%25e%C3%A9.txt?q=x%20y HTTP/1.0") << plain << QByteArray();
    QTest::newRow("GET with own headers")
        << u"get-headers"_s << QByteArray("GET /x HTTP/1.0")
        << QList<QByteArray>{"Accept: text/html", "Accept-Language: en", "User-Agent: Probe/1"}
        << QByteArray();
    QTest::newRow("form POST") << u"post"_s << QByteArray("POST /emu.php HTTP/1.0")
                               << QList<QByteArray>{"Accept: */*", "Accept-Language: en",
                                                    "Content-Type: application/x-www-form-urlencoded",
                                                    "Content-Length: 50"}
                               << QByteArray("App-Name=Vorl&Client-Message=a+b%26c%3Dd%C3%A9%0A+");
    QTest::newRow("PUT of a file") << u"put"_s << QByteArray("PUT /dav/doc%20a.tvr HTTP/1.0")
                                   << QList<QByteArray>{"Accept: */*", "Accept-Language: en",
                                                        "Content-Length: 9"}
                                   << QByteArray("PK\x03\x04 data");
    QTest::newRow("PROPFIND") << u"propfind"_s << QByteArray("PROPFIND /dav/ HTTP/1.0")
                              << QList<QByteArray>{"Accept: */*", "Accept-Language: en", "Depth: 1",
                                                   "Content-Type: application/xml; charset=utf-8",
                                                   "Content-Length: 22"}
                              << QByteArray("<propfind xmlns=\"DAV:\"");
    QTest::newRow("MKCOL") << u"mkcol"_s << QByteArray("MKCOL /dav/new%20folder/ HTTP/1.0") << plain
                           << QByteArray();
    QTest::newRow("MOVE") << u"move"_s << QByteArray("MOVE /dav/a HTTP/1.0")
                          << QList<QByteArray>{"Accept: */*", "Accept-Language: en",
                                               "Destination: http://127.0.0.1/dav/b%20c", "Overwrite: F"}
                          << QByteArray();
    QTest::newRow("DELETE") << u"delete"_s << QByteArray("DELETE /dav/a HTTP/1.0") << plain << QByteArray();
}

void TestHttpClient::requestsAsSent() {
    QFETCH(QString, kind);
    QFETCH(QByteArray, requestLine);
    QFETCH(QList<QByteArray>, headers);
    QFETCH(QByteArray, body);
    VmScriptedHttpServer server;
    const QString base = server.BaseUrl();
    const QByteArray target = requestLine.split(' ').at(1);
    server.SetAnswer(target.split('?').first(), VmScriptedHttpServer::Reply(201, "made"));
    QTemporaryDir folder;
    VmHttpClient client;
    if (kind == u"get"_s) {
        client.Get(base + u"/a b/c%20d%e\u00e9.txt?q=x y#part"_s);
    } else if (kind == u"get-headers"_s) {
        client.SetRequestHeader(u"User-Agent"_s, u"Probe/1"_s);
        client.SetRequestHeader(u"Accept"_s, u"text/html"_s);
        client.Get(base + u"/x"_s);
    } else if (kind == u"post"_s) {
        client.PostForm(base + u"/emu.php"_s,
                        {{u"App-Name"_s, u"Vorl"_s}, {u"Client-Message"_s, u"a b&c=d\u00e9\n "_s}});
    } else if (kind == u"put"_s) {
        const QString file = folder.filePath(u"doc.tvr"_s);
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(body);
        out.close();
        client.Put(base + u"/dav/doc a.tvr"_s, file);
    } else if (kind == u"propfind"_s) {
        client.Propfind(base + u"/dav/"_s, 1, body);
    } else if (kind == u"mkcol"_s) {
        client.Mkcol(base + u"/dav/new folder/"_s);
    } else if (kind == u"move"_s) {
        client.Move(base + u"/dav/a"_s, u"http://127.0.0.1/dav/b c"_s, false);
    } else {
        client.Delete(base + u"/dav/a"_s);
    }
    QCOMPARE(Wait(client), 0);
    QCOMPARE(client.HTTPStatusCode(), 201);
    QCOMPARE(client.ResponseBody(), QByteArray("made"));
    QCOMPARE(server.ParsedRequests().size(), 1);
    const auto& request = server.ParsedRequests().first();
    QCOMPARE(request.method + ' ' + request.target + ' ' + request.version, requestLine);
    // Exactly these headers: Host first, then the list; nothing of libcurl's own choosing.
    QList<QByteArray> sent;
    for (const auto& header : request.headers) {
        sent.append(header.first + ": " + header.second);
    }
    QCOMPARE(sent.value(0), "Host: " + QUrl(base).authority().toLatin1());
    QCOMPARE(sent.mid(1), headers);
    QCOMPARE(request.body, body);
}

void TestHttpClient::encodedAddresses_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("plain") << u"http://h/a/b?c=d&e"_s << QByteArray("http://h/a/b?c=d&e");
    QTest::newRow("blank in path and query") << u"http://h/a b?c d"_s << QByteArray("http://h/a%20b?c%20d");
    QTest::newRow("escapes kept, lone percent encoded")
        << u"http://h/%41%zz%4"_s << QByteArray("http://h/%41%25zz%254");
    QTest::newRow("quotes, brackets, controls")
        << u"http://h/\"<>\\^`{|}\tx"_s << QByteArray("http://h/%22%3C%3E%5C%5E%60%7B%7C%7D%09x");
    QTest::newRow("non-ASCII as UTF-8") << u"http://h/caf\u00e9"_s << QByteArray("http://h/caf%C3%A9");
    QTest::newRow("fragment dropped, outer blanks trimmed")
        << u"  http://h/x#y z "_s << QByteArray("http://h/x");
    QTest::newRow("authority untouched") << u"http://us er@h st:80"_s << QByteArray("http://us er@h st:80");
}

void TestHttpClient::encodedAddresses() {
    QFETCH(QString, url);
    QFETCH(QByteArray, wire);
    QCOMPARE(VmHttpClient::EncodedURL(url), wire);
}

void TestHttpClient::badAddresses_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("code");
    QTest::newRow("blank in host") << u"http://exa mple.org/x"_s << int(VmHttpClient::kErrorBadAddress);
    QTest::newRow("no scheme") << u"just some words"_s << int(VmHttpClient::kErrorBadAddress);
    QTest::newRow("port out of range")
        << u"http://127.0.0.1:99999/x"_s << int(VmHttpClient::kErrorBadAddress);
    QTest::newRow("empty") << QString() << int(VmHttpClient::kErrorBadAddress);
    QTest::newRow("other scheme") << u"ftp://127.0.0.1/x"_s << int(VmHttpClient::kErrorUnsupportedProtocol);
}

void TestHttpClient::badAddresses() {
    QFETCH(QString, url);
    QFETCH(int, code);
    ProbeClient client;
    client.Get(url);
    // Never from inside the call: the caller sees the failure from the event loop.
    QVERIFY(client.events.isEmpty());
    QCOMPARE(Wait(client), code);
    QCOMPARE(client.ErrorCode(), code);
    QCOMPARE(client.events, QStringList{u"error "_s + QString::number(code)});
}

void TestHttpClient::brokenAnswers_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::newRow("no status line") << QByteArray("hello there\r\n\r\n<html>");
    QTest::newRow("garbled status") << QByteArray("HTTP/1.0 2x0 OK\r\n\r\nbody");
}

void TestHttpClient::brokenAnswers() {
    QFETCH(QByteArray, raw);
    VmScriptedHttpServer server;
    VmScriptedHttpServer::Answer broken;
    broken.raw = raw;
    server.SetAnswer("/x", broken);
    VmHttpClient client;
    client.Get(server.BaseUrl() + u"/x"_s);
    QCOMPARE(Wait(client), int(VmHttpClient::kErrorBadAnswer));
}

void TestHttpClient::statusHeadersAndBody() {
    VmScriptedHttpServer server;
    auto gone = VmScriptedHttpServer::Reply(404, "<html>not here</html>");
    gone.headers = {"X-Trace: 7", "Content-Type: text/html"};
    server.SetAnswer("/gone", gone);
    auto page = VmScriptedHttpServer::Reply(200, "<a href=x>");
    page.headers = {"ETag: \"v1\""};
    server.SetAnswer("/page", page);

    ProbeClient client;
    client.Get(server.BaseUrl() + u"/gone"_s);
    QCOMPARE(Wait(client), 404);
    QCOMPARE(client.events, (QStringList{u"connected"_s, u"error 404"_s}));
    QCOMPARE(client.HTTPStatusCode(), 404);
    QCOMPARE(client.ResponseBody(), QByteArray("<html>not here</html>"));
    QCOMPARE(client.ResponseHeader("x-trace"), QByteArray("7"));
    QCOMPARE(client.ResponseHeaders().size(), 3);

    // The same client again: nothing of the last answer is left over.
    client.events.clear();
    client.Get(server.BaseUrl() + u"/page"_s);
    QCOMPARE(Wait(client), 0);
    QCOMPARE(client.events, (QStringList{u"connected"_s, u"page"_s}));
    QCOMPARE(client.page, QByteArray("<a href=x>"));
    QCOMPARE(client.ErrorCode(), 0);
    QCOMPARE(client.ResponseHeader("ETag"), QByteArray("\"v1\""));
    QVERIFY(client.ResponseHeader("X-Trace").isNull());
}

void TestHttpClient::errorPageNeverReachesTheFile() {
    VmScriptedHttpServer server;
    server.SetAnswer("/f.bin", VmScriptedHttpServer::Reply(500, "server error page"));
    server.SetAnswer("/g.bin", VmScriptedHttpServer::Reply(200, "content"));
    QTemporaryDir folder;
    const QString file = folder.filePath(u"body"_s);
    ProbeClient client;
    client.Get(server.BaseUrl() + u"/f.bin"_s, file);
    QCOMPARE(Wait(client), 500);
    QCOMPARE(ReadFile(file), QByteArray());
    QCOMPARE(client.ResponseBody(), QByteArray("server error page"));

    client.Get(server.BaseUrl() + u"/g.bin"_s, file);
    QCOMPARE(Wait(client), 0);
    QCOMPARE(client.events.last(), u"complete"_s);
    QCOMPARE(ReadFile(file), QByteArray("content"));
    QVERIFY(client.ResponseBody().isEmpty());

    // A file that held more before holds the answer alone.
    QFile older(file);
    QVERIFY(older.open(QIODevice::WriteOnly) && older.write("an older and longer body") > 0);
    older.close();
    client.Get(server.BaseUrl() + u"/g.bin"_s, file);
    QCOMPARE(Wait(client), 0);
    QCOMPARE(ReadFile(file), QByteArray("content"));
}

void TestHttpClient::authentication() {
    VmScriptedHttpServer server;
    auto secret = VmScriptedHttpServer::Reply(207, "<multistatus/>");
    secret.credentials = "alice:s3cret";
    server.SetAnswer("/dav/", secret);
    server.SetAnswer("/open", VmScriptedHttpServer::Reply(200, "open"));
    const QByteArray basic = "Basic " + QByteArray("alice:s3cret").toBase64();

    // After a 401: asked, the retry carries the answer; a second 401 with no answer left fails as 401.
    ProbeClient client;
    client.authorizationAnswers = {{u"alice"_s, u"wrong"_s}};
    client.Get(server.BaseUrl() + u"/dav/"_s);
    QCOMPARE(Wait(client), 401);
    QCOMPARE(client.authorizationQuestions, 2);
    QCOMPARE(server.ParsedRequests().size(), 2);
    QVERIFY(server.ParsedRequests().at(0).Header("Authorization").isNull());
    QCOMPARE(server.ParsedRequests().at(1).Header("Authorization"),
             "Basic " + QByteArray("alice:wrong").toBase64());

    client.authorizationAnswers = {{u"alice"_s, u"s3cret"_s}};
    client.Get(server.BaseUrl() + u"/dav/"_s);
    QCOMPARE(Wait(client), 0);
    QCOMPARE(client.page, QByteArray("<multistatus/>"));
    // An answer given after a 401 is for that address only: the next request goes without it.
    client.Get(server.BaseUrl() + u"/open"_s);
    QCOMPARE(Wait(client), 0);
    QVERIFY(server.ParsedRequests().last().Header("Authorization").isNull());

    // Credentials given up front go with the first request: no 401 round, no question.
    ProbeClient dav;
    dav.SetCredentials(u"alice"_s, u"s3cret"_s);
    const auto before = server.ParsedRequests().size();
    dav.Propfind(server.BaseUrl() + u"/dav/"_s, 0, "<propfind/>");
    QCOMPARE(Wait(dav), 0);
    QCOMPARE(dav.authorizationQuestions, 0);
    QCOMPARE(server.ParsedRequests().size(), before + 1);
    QCOMPARE(server.ParsedRequests().last().Header("Authorization"), basic);
    QCOMPARE(server.ParsedRequests().last().Header("Depth"), QByteArray("0"));
}

void TestHttpClient::limits_data() {
    QTest::addColumn<QString>("limit");
    QTest::addColumn<int>("code");
    QTest::newRow("stall: a body dripped at 5 B/s") << u"stall"_s << int(VmHttpClient::kErrorTimeout);
    QTest::newRow("stall: no answer at all") << u"silent"_s << int(VmHttpClient::kErrorTimeout);
    QTest::newRow("overall limit") << u"overall"_s << int(VmHttpClient::kErrorTimeout);
    QTest::newRow("body in memory above its cap") << u"memory"_s << int(VmHttpClient::kErrorBodyTooLarge);
    QTest::newRow("body in a file above its cap") << u"file"_s << int(VmHttpClient::kErrorBodyTooLarge);
    QTest::newRow("response file cannot be made") << u"no file"_s << int(VmHttpClient::kErrorFile);
    QTest::newRow("body file missing") << u"no upload"_s << int(VmHttpClient::kErrorFile);
}

void TestHttpClient::limits() {
    QFETCH(QString, limit);
    QFETCH(int, code);
    VmScriptedHttpServer server;
    server.SetAnswer("/drip", VmScriptedHttpServer::Drip(QByteArray(1000, 'd'), 1, 200));
    server.SetAnswer("/silent", VmScriptedHttpServer::Silent());
    server.SetAnswer("/big", VmScriptedHttpServer::Reply(200, QByteArray(5000, 'b')));
    QTemporaryDir folder;
    VmHttpClient client;
    client.SetStallLimit(64, 2);
    QElapsedTimer clock;
    clock.start();
    if (limit == u"stall"_s) {
        client.Get(server.BaseUrl() + u"/drip"_s);
    } else if (limit == u"silent"_s) {
        client.Get(server.BaseUrl() + u"/silent"_s);
    } else if (limit == u"overall"_s) {
        client.SetStallLimit(64, 60);
        client.SetOverallLimit(1);
        client.Get(server.BaseUrl() + u"/silent"_s);
    } else if (limit == u"memory"_s) {
        client.SetMaxBodyInMemory(4096);
        client.Get(server.BaseUrl() + u"/big"_s);
    } else if (limit == u"file"_s) {
        client.SetMaxBodyInFile(4096);
        client.Get(server.BaseUrl() + u"/big"_s, folder.filePath(u"big"_s));
    } else if (limit == u"no file"_s) {
        client.Get(server.BaseUrl() + u"/big"_s, folder.filePath(u"missing/folder/big"_s));
    } else {
        client.Put(server.BaseUrl() + u"/big"_s, folder.filePath(u"missing"_s));
    }
    QCOMPARE(Wait(client, 10000), code);
    if (code == VmHttpClient::kErrorTimeout) {
        // Ended by the limit, not long after it.
        QVERIFY2(clock.elapsed() >= 900 && clock.elapsed() < 6000,
                 qPrintable(QString::number(clock.elapsed())));
    }
}

void TestHttpClient::toldLengthAboveTheCapIsRefusedAtTheHead_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("told");
    QTest::addColumn<int>("code");
    const qint64 beyondAnyMemory = 99'999'999'999'999;
    QTest::newRow("in memory, beyond any memory")
        << u"memory"_s << 200 << beyondAnyMemory << int(VmHttpClient::kErrorBodyTooLarge);
    QTest::newRow("in memory, beyond a cap of 1 MiB")
        << u"small cap"_s << 200 << qint64(64 * 1024 * 1024) << int(VmHttpClient::kErrorBodyTooLarge);
    QTest::newRow("in a file, beyond its cap")
        << u"file"_s << 200 << beyondAnyMemory << int(VmHttpClient::kErrorBodyTooLarge);
    QTest::newRow("an error page, beyond a cap of 1 MiB")
        << u"small cap"_s << 404 << qint64(4 * 1024 * 1024) << 404;
}

// A 2xx answer that tells a body longer than its cap is refused at its head, before any of the body, and
// takes no room for it; the connection it came on stays open, and the stall limit (the program's minute)
// would end a client that waited for the body. An error page's length does not count: what fits of it is
// kept, and its status is the outcome.
void TestHttpClient::toldLengthAboveTheCapIsRefusedAtTheHead() {
    QFETCH(QString, target);
    QFETCH(int, status);
    QFETCH(qint64, told);
    QFETCH(int, code);
    constexpr qint64 kSmallCap = 1024 * 1024;
    VmScriptedHttpServer server;
    // A short body, or an error page as long as it tells.
    QByteArray body(status == 200 ? 100 : told, Qt::Uninitialized);
    for (qsizetype i = 0; i < body.size(); ++i) {
        body[i] = char(i % 251);
    }
    VmScriptedHttpServer::Answer answer = VmScriptedHttpServer::Reply(status, body);
    answer.announceLength = false;
    answer.headers = {"Content-Length: " + QByteArray::number(told)};
    answer.staysOpen = true;
    server.SetAnswer("/told", answer);
    QTemporaryDir folder;
    const QString file = target == u"file"_s ? folder.filePath(u"body"_s) : QString();
    ProbeClient client;
    if (target == u"small cap"_s) {
        client.SetMaxBodyInMemory(kSmallCap);
    } else if (target == u"file"_s) {
        client.SetMaxBodyInFile(64 * 1024 * 1024);
    }
    QElapsedTimer clock;
    clock.start();
    client.Get(server.BaseUrl() + u"/told"_s, file);
    int ended = 0;
    try {
        ended = Wait(client, 10000);
    } catch (const std::bad_alloc&) {
        QFAIL("room was asked for the told length, and memory refused it");
    }
    qInfo("told %lld bytes: ended with %d after %lld ms", told, ended, clock.elapsed());
    QVERIFY2(client.ResponseBody().capacity() < qMin(told, kSmallCap * 2),
             qPrintable(u"room taken for the body: %1 bytes"_s.arg(client.ResponseBody().capacity())));
    QCOMPARE(ended, code);
    QCOMPARE(client.HTTPStatusCode(), status);
    if (status == 200) {
        QVERIFY(client.ResponseBody().isEmpty());
    } else {
        // Its start, as far as it fits.
        QCOMPARE(client.ResponseBody().size(), kSmallCap);
        QVERIFY(client.ResponseBody() == body.left(kSmallCap));
    }
    if (!file.isEmpty()) {
        QCOMPARE(ReadFile(file), QByteArray());
    }
}

void TestHttpClient::slowButSteadyLineIsNotCut() {
    // 2,000 bytes a second for three seconds, against a 1-second window of 64 B/s.
    VmScriptedHttpServer server;
    const QByteArray body(6000, 's');
    server.SetAnswer("/steady", VmScriptedHttpServer::Drip(body, 200, 100));
    ProbeClient client;
    client.SetStallLimit(64, 1);
    client.Get(server.BaseUrl() + u"/steady"_s);
    QCOMPARE(Wait(client, 10000), 0);
    QCOMPARE(client.page, body);
}

// An upload over a slow line, whose system's buffers take the whole body at once and then hand it on at the
// line's pace, for several times the stall limit's span: the stall limit counts what the server has taken, so
// the upload is not cut while the line moves, and so does the progress told. Closed once the whole request is
// handed over, the request is cut off: what still waited in the socket never reaches the server, which never
// gets the request whole.
void TestHttpClient::uploadOverASlowLine_data() {
    QTest::addColumn<bool>("closedMidway");
    QTest::newRow("carried at the line's pace") << false;
    QTest::newRow("closed midway") << true;
}

void TestHttpClient::uploadOverASlowLine() {
    QFETCH(bool, closedMidway);
    constexpr qint64 kRate = 128 * 1024;
    QTemporaryDir folder;
    const QString path = folder.filePath(u"body"_s);
    QVERIFY(WriteFile(path, QByteArray(8 * kRate, 'u')));
    VmScriptedHttpServer server;
    server.SetAnswer("PUT *", VmScriptedHttpServer::Reply(201, "created"));
    VmSlowLine line;
    QVERIFY(line.Start(server.BaseUrl().section(u':', -1).toUShort(), kRate));
    VmHttpClient client;
    client.SetStallLimit(1024, 2);
    // What the server had whenever the client told how much it had taken.
    QList<QPair<qint64, qint64>> told;
    connect(&client, &VmHttpClient::Moved, &client, [&line, &told](qint64 sent) {
        told.append({sent, line.Last("PUT ").forwarded});
    });
    client.Put(u"http://127.0.0.1:%1/slow"_s.arg(line.Port()), path);
    if (closedMidway) {
        QTRY_VERIFY_WITH_TIMEOUT(line.Last("PUT ").requestBytes > 0, 10000);
        const qint64 whole = line.Last("PUT ").requestBytes;
        // Once seen, for good: the figure sums queues read one after the other while bytes move between them.
        bool handedOver = false;
        QTRY_VERIFY_WITH_TIMEOUT(handedOver = handedOver || line.HandedOver("PUT ") >= whole, 30000);
        QVERIFY(line.Last("PUT ").forwarded < whole);
        client.Close();
    } else {
        QCOMPARE(Wait(client, 30000), 0);
    }
    QTRY_VERIFY_WITH_TIMEOUT(line.OpenCount() == 0, 30000);
    const VmSlowLine::Exchange put = line.Last("PUT ");
    qInfo("%lld of %lld bytes reached the server; the last told taken: %lld", put.forwarded, put.requestBytes,
          told.isEmpty() ? -1 : told.constLast().first);
    QCOMPARE(server.ParsedRequests().size(), closedMidway ? 0 : 1);
    for (const auto& [sent, atServer] : std::as_const(told)) {
        // Beyond what the server read, only what the line's far end held.
        QVERIFY2(sent <= atServer + VmSlowLine::kFarEndBytes, qPrintable(u"%1 %2"_s.arg(sent).arg(atServer)));
    }
}

// Through a tunnel, which takes the whole body at once and carries it on at its pace, nothing comes back
// while the body travels: the stall limit waits for the answer as long as its own pace would take to carry
// the body, so an upload the tunnel carries on for several spans ends well. A server silent for that long
// (the tunnel stops: nothing more reaches the server) ends it then, not a span after the hand-over.
void TestHttpClient::uploadThroughATunnel_data() {
    QTest::addColumn<bool>("tunnelStops");
    QTest::newRow("carried on") << false;
    QTest::newRow("the tunnel stops") << true;
}

void TestHttpClient::uploadThroughATunnel() {
    QFETCH(bool, tunnelStops);
    constexpr qint64 kRate = 16 * 1024;
    constexpr int kStallRate = 1024;
    // Two spans of the tunnel's pace, or two of the stall limit's.
    const qint64 size = 4 * (tunnelStops ? kStallRate : kRate);
    QTemporaryDir folder;
    const QString path = folder.filePath(u"body"_s);
    QVERIFY(WriteFile(path, QByteArray(size, 't')));
    VmScriptedHttpServer server;
    server.SetAnswer("PUT *", VmScriptedHttpServer::Reply(201, "created"));
    VmSlowLine tunnel;
    QVERIFY(tunnel.Start(server.BaseUrl().section(u':', -1).toUShort(), kRate, VmSlowLine::Kind::Tunnel));
    // The tunnel that stops does so once it has carried half the body on, whenever the test sees it: what
    // the client handed over is then taken, and the rest never reaches the server.
    if (tunnelStops)
        tunnel.SetCarryLimit(size / 2);
    VmHttpClient client;
    client.SetStallLimit(kStallRate, 2);
    QElapsedTimer clock;
    clock.start();
    client.Put(u"http://127.0.0.1:%1/tunnel"_s.arg(tunnel.Port()), path);
    QTRY_VERIFY_WITH_TIMEOUT(tunnel.Last("PUT ").requestBytes > 0, 10000);
    const qint64 whole = tunnel.Last("PUT ").requestBytes;
    bool handedOver = false;
    QTRY_VERIFY_WITH_TIMEOUT(handedOver = handedOver || tunnel.HandedOver("PUT ") >= whole, 10000);
    if (tunnelStops)
        QVERIFY(tunnel.Last("PUT ").forwarded < whole);
    const int code = Wait(client, 30000);
    const qint64 elapsed = clock.elapsed();
    qInfo("%lld bytes: ended with %d after %lld ms, the server having %lld bytes", size, code, elapsed,
          tunnel.Last("PUT ").forwarded);
    if (!tunnelStops) {
        QCOMPARE(code, 0);
        QCOMPARE(server.ParsedRequests().size(), 1);
        return;
    }
    QCOMPARE(code, int(VmHttpClient::kErrorTimeout));
    const qint64 bound = size * 1000 / kStallRate;
    QVERIFY2(elapsed >= bound - 500 && elapsed < bound + 4000, qPrintable(QString::number(elapsed)));
}

void TestHttpClient::oneByteChunksTakenInBulk_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("code");
    QTest::newRow("into memory") << u"memory"_s << 0;
    QTest::newRow("into a file") << u"file"_s << 0;
    QTest::newRow("past the cap in memory") << u"cap"_s << int(VmHttpClient::kErrorBodyTooLarge);
}

// A body of 2 MiB sent in chunks of one byte each, as fast as the line takes them: every byte arrives in its
// place (or the cap refuses it), and no turn of the event loop takes long.
void TestHttpClient::oneByteChunksTakenInBulk() {
    QFETCH(QString, target);
    QFETCH(int, code);
    QByteArray body(2 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < body.size(); ++i) {
        body[i] = char(i % 251);
    }
    VmThreadedHttpServer server([&body](VmScriptedHttpServer& scripted) {
        scripted.SetAnswer("/chunks", VmScriptedHttpServer::OneByteChunks(body));
    });
    QTemporaryDir folder;
    const QString file = target == u"file"_s ? folder.filePath(u"body"_s) : QString();
    ProbeClient client;
    if (target == u"cap"_s) {
        client.SetMaxBodyInMemory(body.size() - 1);
    }
    VmStallPasses passes;
    while (passes.More()) {
        const VmStallWatch stalls;
        client.Get(server.BaseUrl() + u"/chunks"_s, file);
        QCOMPARE(Wait(client, 30000), code);
        qInfo("2 MiB in one-byte chunks %s: longest turn %.1f ms (wall-clock gap %.1f ms)",
              qPrintable(target), stalls.LongestMs(), stalls.LongestGapMs());
        if (target == u"file"_s) {
            QVERIFY(ReadFile(file) == body);
        } else if (code == 0) {
            QVERIFY(client.page == body);
        }
        passes.Take(stalls);
    }
    VM_VERIFY_SHORT_TURNS(passes);
}

void TestHttpClient::headOnlyEndsAtTheHead_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("code");
    QTest::newRow("2xx") << 200 << 0;
    QTest::newRow("error page") << 404 << 404;
}

// Only the head is read: the request ends with it, although the body would take minutes to come.
void TestHttpClient::headOnlyEndsAtTheHead() {
    QFETCH(int, status);
    QFETCH(int, code);
    VmScriptedHttpServer server;
    auto endless = VmScriptedHttpServer::Drip(QByteArray(600, 'e'), 1, 100);
    endless.status = status;
    endless.headers = {"X-Trace: 7"};
    server.SetAnswer("/endless", endless);
    ProbeClient client;
    client.SetHeadOnly(true);
    QElapsedTimer clock;
    clock.start();
    client.Get(server.BaseUrl() + u"/endless"_s);
    QCOMPARE(Wait(client, 10000), code);
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(client.HTTPStatusCode(), status);
    QCOMPARE(client.ResponseHeader("X-Trace"), QByteArray("7"));
    QCOMPARE(client.ResponseHeader("Content-Length"), QByteArray("600"));
    QVERIFY(client.ResponseBody().isEmpty());
    QCOMPARE(client.events.last(), code == 0 ? u"page"_s : u"error "_s + QString::number(code));
}

void TestHttpClient::requestBeyondTheMachineStopsUnderTest_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("stops");
    QTest::newRow("the maker's server") << u"http://www.velmorat.com/Vorl/archive.txt"_s << true;
    QTest::newRow("a disk by name") << u"https://idisk.mac.com/alice/"_s << true;
    QTest::newRow("an address of the local network") << u"http://10.0.0.7:8765/"_s << true;
    QTest::newRow("loop-back") << u"http://127.0.0.1:9/"_s << false;
    QTest::newRow("another loop-back address") << u"http://127.0.0.7:9/"_s << false;
    QTest::newRow("localhost") << u"http://localhost:9/"_s << false;
    QTest::newRow("IPv6 loop-back") << u"http://[::1]:9/"_s << false;
}

// Every test runs with VORL_LOOPBACK_ONLY set: a request for another host must end the program at once, so
// the test that made it fails instead of sending a packet or waiting for a name server. The request is made
// in a child process, which the guard may end.
void TestHttpClient::requestBeyondTheMachineStopsUnderTest() {
    QFETCH(QString, address);
    QFETCH(bool, stops);
    const QString child = qEnvironmentVariable("VORL_TEST_REQUEST");
    if (!child.isEmpty()) {
        VmHttpClient client;
        client.Get(child);
        Wait(client, 10000);
        return;
    }
    QVERIFY(qEnvironmentVariableIsSet("VORL_LOOPBACK_ONLY"));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"VORL_TEST_REQUEST"_s, address);
    // The guard ends the child with a fatal error; the stack Qt Test's handler would have a debugger write
    // for it (seconds of CPU each time) tells nothing here.
    environment.insert(u"QTEST_DISABLE_STACK_DUMP"_s, u"1"_s);
    process.setProcessEnvironment(environment);
    process.start(QCoreApplication::applicationFilePath(),
                  VmTestPrograms::ArgumentsAgain({u"requestBeyondTheMachineStopsUnderTest:"_s +
                                                  QString::fromUtf8(QTest::currentDataTag())}));
    // The child waits for no name server and no connection: it ends as soon as it has started.
    QVERIFY(process.waitForFinished(60000));
    const QByteArray output = process.readAllStandardOutput() + process.readAllStandardError();
    QCOMPARE(output.contains("VORL_LOOPBACK_ONLY"), stops);
    QCOMPARE(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, !stops);
}

VORL_TEST_MAIN(TestHttpClient)
#include "TestHttpClient.moc"
