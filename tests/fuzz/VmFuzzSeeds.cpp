// Writes the fuzz targets' seeds of well-formed input into a corpus folder (tests/fuzz/corpus), each made the
// way the program or a test makes it: movies built atom by atom and one written by ffmpeg, the sharing
// group's packets and the transfer's frames from their writers, a collection's texts from the store, a
// PROPFIND answer of a real Apache WebDAV server, an index as the maker's server publishes it, and answers
// of the tests' HTTP server read off the wire. Run it again when a writer changes:
//   build/debug/tests/fuzz/VmFuzzSeeds tests/fuzz/corpus
#include "model/VmUrlManager.h"
#include "net/VmHttpClient.h"
#include "sharing/EasyUDPSocket.h"
#include "sharing/VmFrameReader.h"
#include "sharing/VmSharingManager.h"
#include "support/VmApacheDav.h"
#include "support/VmMediaFixtures.h"
#include "support/VmMovieBytes.h"
#include "support/VmScriptedHttpServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtEndian>

#include <cstdio>

using namespace VmMovieBytes;

namespace {

// Folder given on the command line; each target's seeds go into a subfolder named after the
// target.
QString theCorpus;
// Counts the files written, for the summary line main prints at the end.
int theWritten = 0;

// Writes one seed file under the target's folder, with the name prefixed by "writer-". It ends the
// whole run with exit status 1 if the folder's file cannot be opened or is written short, so a
// corpus is never left half-made without a report.
void Write(const char* target, const char* name, const QByteArray& bytes) {
    const QString folder = theCorpus + u'/' + QString::fromLatin1(target);
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/writer-") + QString::fromLatin1(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
    ++theWritten;
}

// Runs the event loop until the condition holds or ten seconds have passed.
template <typename Condition> void WaitFor(Condition done) {
    // Polls the condition every 10 ms. The 10-second single shot quits the loop whether or not the
    // condition holds, so callers check the outcome themselves afterwards.
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    tick.start(10);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
}

// Seeds for the atom target: hand-built movies covering text items, 64-bit and to-the-end atom
// sizes, a raw item and a bare movie, plus one real file.
void Movies() {
    const QByteArray name = Type("nam");
    Write("atom", "items",
          Movie({TextItem(name, "Clip"), TextItem(Type("ART"), "caf\xC3\xA9"), TextItem(name, "again")}));
    Write(
        "atom", "sizes",
        FileType() + Atom64("mdat", QByteArray(64, 'm')) +
            AtomToEnd("moov", MovieHeader() + Atom64("udta", TextItem(Type("cpy"), "(c)") + BigEndian32(0))));
    Write("atom", "raw-item",
          FileType() + Atom("moov", MovieHeader() + Atom("trak", Atom("tkhd", QByteArray(84, '\0'))) +
                                        Atom("udta", Atom(Type("inf"), "\xFF\xFFraw"))));
    Write("atom", "bare", FileType() + Atom("moov", MovieHeader()));
    // The temporary folder is removed when the function returns, after the movie's bytes have been
    // read into the seed.
    QTemporaryDir dir;
    const QString made = dir.filePath(QStringLiteral("seed.mov"));
    QFile movie(made);
    // Stops the run if the fixture fails or its file cannot be opened, so the missing seed does
    // not go unnoticed.
    if (!VmMediaFixtures::Movie(made, 32, 24, 0.3, {QStringLiteral("title=T"), QStringLiteral("artist=A")}) ||
        !movie.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "ffmpeg made no movie\n");
        std::exit(1);
    }
    Write("atom", "ffmpeg", movie.readAll());
}

// A datagram as the datagram target reads it: a sender, a 16-bit length, the bytes.
QByteArray Datagram(int sender, const QByteArray& bytes) {
    // Three header bytes: the sender, then the length in big-endian order. For example, 300 bytes
    // become the length bytes 0x01 0x2C.
    QByteArray datagram(3, '\0');
    datagram[0] = char(sender);
    qToBigEndian(quint16(bytes.size()), datagram.data() + 1);
    return datagram + bytes;
}

// A null text gives a packet with an empty payload. Only a non-null text is packed with PackData,
// so Packet(2) carries no payload.
QByteArray Packet(qint32 command, const QString& text = QString()) {
    return EasyUDPSocket::CreatePacket(command,
                                       text.isNull() ? QByteArray() : VmSharingManager::PackData(text));
}

void Datagrams() {
    Write("datagram", "membership",
          Datagram(0, Packet(-101)) + Datagram(1, Packet(-100)) + Datagram(0, Packet(-102)));
    Write("datagram", "shares",
          Datagram(0, Packet(1, QStringLiteral("Alice's links"))) + Datagram(1, Packet(2)) +
              Datagram(1, Packet(10, QStringLiteral("Bob"))) +
              Datagram(0, Packet(6, QStringLiteral("Alice's links"))));
    Write("datagram", "chat",
          Datagram(2, Packet(8)) + Datagram(2, Packet(5, QStringLiteral("Hello, Zoë"))) +
              Datagram(2, Packet(9)));
    // A packet over two datagrams, two packets in one, and a command no one knows.
    const QByteArray longChat = Packet(5, QString(300, u'x'));
    // The long packet is cut at 100 bytes, so its first datagram ends mid-packet. The second
    // datagram finishes it and then carries a whole packet as well.
    Write("datagram", "split",
          Datagram(3, longChat.left(100)) + Datagram(3, longChat.mid(100) + Packet(-101)) +
              Datagram(1, Packet(1, QStringLiteral("a")) + Packet(77, QStringLiteral("?"))));
}

void CollectionTexts(QByteArray& urls, QByteArray& categories) {
    VmUrlManager collection(true);
    collection.AppendUrl(QStringLiteral("http://a.example/x.zip"));
    collection.AppendUrl(QStringLiteral("mailto:a@b.example"));
    collection.AppendUrl(QStringLiteral("file:///Users/zoe/Pictures/"));
    collection.AppendUrl(QStringLiteral("ftp://ftp.example/pub/file%2d.gif"));
    // SaveToData fills both arrays. A collection that yields no texts ends the run rather than
    // writing empty seeds.
    if (!collection.SaveToData(urls, categories)) {
        std::fprintf(stderr, "the collection made no texts\n");
        std::exit(1);
    }
}

void Transfer() {
    QByteArray urls;
    QByteArray categories;
    CollectionTexts(urls, categories);
    const QByteArray packedURLs = VmSharingManager::PackBytes(urls);
    const QByteArray packedCategories = VmSharingManager::PackBytes(categories);
    // The stream holds three frames in order: a request with an empty payload, then the packed
    // links, then the packed groups.
    const QByteArray stream = VmFrameReader::Make(VmSharingManager::kTransfer_Request, {}) +
                              VmFrameReader::Make(VmSharingManager::kTransfer_URLs, packedURLs) +
                              VmFrameReader::Make(VmSharingManager::kTransfer_Categories, packedCategories);
    // The frame target uses its first byte as step = 1 + byte, and its pieces are 1 + (step·(n+1))
    // mod 257 bytes long. With 0x07 the step is 8, so the pieces are 9, 17, 25 … bytes; with 0xF0
    // the step is 241, so they are 242, then 1 + 482 mod 257 = 226 bytes.
    Write("frame", "answer-in-small-pieces", '\x07' + stream);
    Write("frame", "answer-in-large-pieces", '\xF0' + stream);
    // Bit 0 is set, so the target takes these payloads as sent and only unpacks them. The NUL
    // separates the links' payload from the groups' payload.
    Write("peertexts", "as-sent", '\x01' + packedURLs + '\0' + packedCategories);
    Write("peertexts", "texts", '\x00' + urls + '\0' + categories);
    // Bit 0 is clear here as well, so the target packs both texts before unpacking them, just as
    // with the 0x00 seed.
    Write("peertexts", "categories-first", '\x02' + urls + '\0' + categories);
}

void Listing() {
    VmApacheDav server;
    if (!server.Start()) {
        std::fprintf(stderr, "no WebDAV server: %s\n", qPrintable(server.Error()));
        std::exit(1);
    }
    // The folder's entries cover a subfolder, names with a space, a non-ASCII letter and an
    // ampersand, and a dot file.
    const QString folder = VmApacheDav::User() + QStringLiteral("/Vorl");
    server.MakeFolder(folder + QStringLiteral("/Sub folder"));
    server.WriteFile(folder + QStringLiteral("/Home links.tvr"), "x");
    server.WriteFile(folder + QStringLiteral("/caf\u00e9 & more.tvr"), "x");
    server.WriteFile(folder + QStringLiteral("/.hidden"), "x");
    VmHttpClient client;
    client.SetCredentials(VmApacheDav::User(), VmApacheDav::Password());
    bool done = false;
    QObject::connect(&client, &VmHttpClient::Finished, [&done] { done = true; });
    // A PROPFIND with depth 1 lists the folder and its direct children.
    client.Propfind(server.BaseURL() + folder + u'/', 1,
                    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                    "<propfind xmlns=\"DAV:\"><prop><resourcetype/></prop></propfind>");
    WaitFor([&done] { return done; });
    // A multistatus answer is 207. Any other status, including one left unset after the ten-second
    // wait, ends the run.
    if (client.HTTPStatusCode() != 207) {
        std::fprintf(stderr, "PROPFIND answered %d\n", client.HTTPStatusCode());
        std::exit(1);
    }
    Write("davlisting", "apache", client.ResponseBody());
    // A hand-written listing whose second href is an absolute URL with a percent-encoded name,
    // where the Apache listing has only paths.
    Write("davlisting", "prefixed",
          "<?xml version=\"1.0\"?>\n<d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>/alice/Vorl/</d:href>"
          "</d:response><d:response><d:href>http://127.0.0.1:8080/alice/Vorl/two%20words.tvr</d:href>"
          "<d:propstat><d:prop><d:resourcetype/></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>"
          "</d:response></d:multistatus>\n");
}

void Index() {
    // Two entries of three lines each, every line ending in CRLF. The target strips that one
    // carriage return from each address before fetching it.
    Write("publicindex", "crlf",
          "First\r\nnot shown\r\nhttp://127.0.0.1:8080/one.tvr\r\nSecond\r\nnot shown\r\n"
          "https://127.0.0.1/Vorl/two%20words.tvr\r\n");
    // Not an index: an address without a host.
    Write("publicindex", "lf", "Third\nz\n/three\nFour \xC3\xA4\n\nhttp://127.0.0.1/Vorl/4.tvr");
}

// The answer the tests' HTTP server gives to a request, as it comes off the wire.
QByteArray Answer(const VmScriptedHttpServer::Answer& answer, const QByteArray& extraHeaders = {}) {
    // The server lives only for this call; its port is read from its base URL.
    VmScriptedHttpServer server;
    server.SetAnswer("/page", answer);
    QTcpSocket socket;
    QByteArray received;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, quint16(QUrl(server.BaseUrl()).port()));
    // Extra headers go between the Host line and the blank line that ends the head.
    socket.write("GET /page HTTP/1.0\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n");
    // Collects bytes until the server closes the connection, or until the ten seconds pass. Either
    // way, whatever has arrived is returned.
    WaitFor([&socket] { return socket.state() == QAbstractSocket::UnconnectedState; });
    return received;
}

void HttpAnswers() {
    VmScriptedHttpServer::Answer page = VmScriptedHttpServer::Reply(200, "<html>a page</html>");
    page.headers = {"Content-Type: text/html; charset=utf-8", "ETag: \"x\""};
    // The first byte sets the HTTP target's options: bit 0 writes the body to a file, bit 1 caps
    // it at 64 bytes, bit 2 posts a form, bit 3 answers one 401.
    Write("httpanswer", "page", '\x00' + Answer(page));
    Write("httpanswer", "page-to-file", '\x01' + Answer(page));
    // 0x03 means a file and the 64-byte cap, so this 100-byte body is over the cap.
    Write("httpanswer", "page-capped",
          '\x03' + Answer(VmScriptedHttpServer::Reply(200, QByteArray(100, 'p'))));
    Write("httpanswer", "missing", '\x01' + Answer(VmScriptedHttpServer::Reply(404, "missing")));
    VmScriptedHttpServer::Answer login = VmScriptedHttpServer::Reply(200, "welcome");
    login.credentials = "user:secret";
    // 0x08 lets the client give the credentials once when a 401 comes.
    Write("httpanswer", "login", '\x08' + Answer(login));
    VmScriptedHttpServer::Answer ranges = VmScriptedHttpServer::Reply(200, "0123456789");
    ranges.ranges = true;
    // The request's Range header is the only difference from the plain page's request.
    Write("httpanswer", "range", '\x00' + Answer(ranges, "Range: bytes=2-5\r\n"));
    VmScriptedHttpServer::Answer cut = VmScriptedHttpServer::Reply(200, "whole body");
    cut.cutAfter = 4;
    Write("httpanswer", "cut-short", '\x01' + Answer(cut));
    VmScriptedHttpServer::Answer unannounced = VmScriptedHttpServer::Reply(200, "no length");
    unannounced.announceLength = false;
    // 0x04 makes the fuzzed request a POST, so the client sends a body before reading this answer.
    Write("httpanswer", "no-length", '\x04' + Answer(unannounced));
    // Written by hand rather than taken off the wire: an interim 100 status comes before the final
    // status line.
    Write("httpanswer", "interim",
          '\x04' + QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"));
    // A chunked body of one 4-byte chunk, closed by the zero-size chunk.
    Write("httpanswer", "chunked",
          '\x00' + QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n0\r\n\r\n"));
}

} // namespace

// The application object is needed before any event loop, timer or socket is used by the seed
// writers.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: VmFuzzSeeds CORPUS-FOLDER\n");
        return 2;
    }
    // The seeds are written in a fixed order, and any writer that fails ends the run before the
    // summary line is printed.
    theCorpus = QFile::decodeName(argv[1]);
    Movies();
    Datagrams();
    Transfer();
    Listing();
    Index();
    HttpAnswers();
    std::printf("%d seeds written to %s\n", theWritten, argv[1]);
    return 0;
}
