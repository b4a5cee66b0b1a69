/*
 * Drives single download jobs against a scripted local HTTP server and checks the results on disk
 * and in the job's state texts. Pure helpers (size text, state text, final file name choice) are
 * checked from data tables without any network. The other slots start a real job, either through
 * Run or through StartDownload, and wait for its state to end. All slots share one temporary
 * folder, which ClearFolder empties of files before tests that count or name files in it. The
 * failure tests check that neither a temporary file nor a placed file is left behind.
 */
#include "VmTestDownloadHost.h"
#include "downloads/VmDownloadThread.h"
#include "support/VmFullFileSystem.h"
#include "support/VmScriptedHttpServer.h"
#include "support/VmTestPrograms.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Lets the tests feed progress events with chosen numbers.
class ProbeJob : public VmDownloadThread {
public:
    using VmDownloadThread::Event_ReceiveProgress;
    using VmDownloadThread::VmDownloadThread;
};

// Gives the marker bytes "<missing>" when the file can't be opened, so a failed comparison shows a
// readable value. An existing empty file reads as an empty array, and downloadPlacesFileAndDate
// relies on that.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class TestDownloadJob : public QObject {
    Q_OBJECT
private:
    // Shared by every slot of the class; QTemporaryDir deletes it when the test object goes away.
    QTemporaryDir myFolder;

    // Runs one job to its end and answers it.
    std::unique_ptr<VmDownloadThread> Run(const QString& url, QString folder = QString(),
                                          int stallSeconds = 60) {
        // An empty folder argument means the shared temporary folder;
        // fullDiskFailsAndLeavesNothing passes its own mount path instead.
        if (folder.isEmpty()) {
            folder = myFolder.path();
        }
        auto job = std::make_unique<VmDownloadThread>(std::make_shared<VmURL>(url), QFileInfo(folder));
        // The stall rule is 64 bytes a second over stallSeconds; the crawling test passes 2 so
        // that a timeout comes well inside the wait below.
        job->SetStallLimit(64, stallSeconds);
        job->StartDownload();
        // Polls at most 1000 times at 10 ms, about ten seconds, processing events meanwhile. The
        // job is returned even if it never reached kFinished or kFailed, and the caller's state
        // check then fails.
        for (int i = 0; i < 1000 && job->GetState() != VmDownloadThread::kFinished &&
                        job->GetState() != VmDownloadThread::kFailed;
             ++i) {
            QTest::qWait(10);
        }
        return job;
    }

    // Removes plain files only, hidden and system ones included, so a left-over temporary file
    // from an earlier slot cannot skew a later name choice or listing; subfolders stay.
    void ClearFolder() {
        QDir folder(myFolder.path());
        for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            folder.remove(name);
        }
    }

    // Every name in the folder, hidden ones (a left-over temporary file) included.
    static QStringList Names(const QString& path) {
        return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

private Q_SLOTS:
    // Units step by 1024 and stop at MB. 1536 bytes is 1536/1024 = 1.5 KB, and 1049600 bytes is
    // 1.00097... MB, shown as 1.001, so fractions keep three places and trailing zeros are
    // dropped. 1610612736 bytes is 1.5 GiB and still reads 1536 MB.
    void sizeTexts_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << u"0 B"_s;
        QTest::newRow("bytes") << qint64(1023) << u"1023 B"_s;
        QTest::newRow("one KB") << qint64(1024) << u"1 KB"_s;
        QTest::newRow("KB decimals") << qint64(1536) << u"1.5 KB"_s;
        QTest::newRow("one MB") << qint64(1048576) << u"1 MB"_s;
        QTest::newRow("MB decimals") << qint64(1048576 + 1024) << u"1.001 MB"_s;
        QTest::newRow("1.5 GB stays MB") << qint64(1610612736) << u"1536 MB"_s;
    }
    void sizeTexts() {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(VmDownloadThread::SizeText(bytes), text);
    }

    // Each row pairs a raw state number with an error code. State 4 gives an empty text, and state
    // 5 is the error state whose text comes from the code. Codes without a name of their own, such
    // as 104, read "Error" and the number.
    void stateTexts_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("inited") << 2 << 0 << u"Inited"_s;
        QTest::newRow("connected") << 1 << 0 << u"Connected"_s;
        QTest::newRow("finished") << 3 << 0 << u"Finished"_s;
        QTest::newRow("canceled") << 6 << 0 << u"Canceled"_s;
        QTest::newRow("unknown") << 4 << 0 << QString();
        QTest::newRow("creation") << 5 << 1 << u"E-Creation"_s;
        QTest::newRow("timeout") << 5 << -1 << u"E-Timeout"_s;
        QTest::newRow("lost") << 5 << 102 << u"E-Lost Connection"_s;
        QTest::newRow("dns") << 5 << 103 << u"E-DNS"_s;
        QTest::newRow("other") << 5 << 104 << u"Error 104"_s;
    }
    void stateTexts() {
        QFETCH(int, state);
        QFETCH(int, error);
        QFETCH(QString, text);
        QCOMPARE(VmDownloadThread::StateText(state, error), text);
    }

    // A taken name gets " - N" inserted before its first dot, with N counting from 1 until the
    // name is free: with a.b.c and a - 1.b.c present, the choice is a - 2.b.c. A URL with no file
    // part is named "New File - " plus the host, and the host's first dot then takes the counter.
    // The query stays part of the name. A leading dot or dash becomes an underscore, as do control
    // characters and backslashes, so ..\..\x becomes _._.._x.
    void finalNames_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << u"http://h/x/report.pdf"_s << QStringList() << u"report.pdf"_s;
        QTest::newRow("second") << u"http://h/report.pdf"_s << QStringList{u"report.pdf"_s}
                                << u"report - 1.pdf"_s;
        QTest::newRow("third, split at the first dot")
            << u"http://h/a.b.c"_s << QStringList{u"a.b.c"_s, u"a - 1.b.c"_s} << u"a - 2.b.c"_s;
        QTest::newRow("no dot") << u"http://h/README"_s << QStringList{u"README"_s} << u"README - 1"_s;
        QTest::newRow("query") << u"http://h/get.php?id=7"_s << QStringList{u"get.php?id=7"_s}
                               << u"get - 1.php?id=7"_s;
        QTest::newRow("folder URL") << u"http://www.example.org/"_s << QStringList()
                                    << u"New File - www.example.org"_s;
        QTest::newRow("folder URL twice")
            << u"http://www.example.org/"_s << QStringList{u"New File - www.example.org"_s}
            << u"New File - www - 1.example.org"_s;
        QTest::newRow("parent") << u"http://h/a/.."_s << QStringList() << u"_."_s;
        QTest::newRow("option-like") << u"http://h/-rf"_s << QStringList() << u"_rf"_s;
        QTest::newRow("hidden") << u"http://h/.bashrc"_s << QStringList() << u"_bashrc"_s;
        QTest::newRow("control") << u"http://h/a\tb"_s << QStringList() << u"a_b"_s;
        QTest::newRow("backslash") << u"http://h/..\\..\\x"_s << QStringList() << u"_._.._x"_s;
    }
    void finalNames() {
        QFETCH(QString, url);
        QFETCH(QStringList, existing);
        QFETCH(QString, name);
        // The files made from the existing column are empty and only occupy names;
        // FixFinalFolderItem picks a name and downloads nothing.
        ClearFolder();
        for (const QString& file : existing) {
            QFile(QDir(myFolder.path()).filePath(file)).open(QIODevice::WriteOnly);
        }
        VmDownloadThread job(std::make_shared<VmURL>(url), QFileInfo(myFolder.path()));
        job.FixFinalFolderItem();
        QVERIFY(job.TargetFolderItem());
        QCOMPARE(job.TargetFolderItem()->fileName(), name);
        // Whatever folders the URL path holds, the chosen item sits directly in the target folder.
        QCOMPARE(job.TargetFolderItem()->absolutePath(), QFileInfo(myFolder.path()).absoluteFilePath());
    }

    void downloadPlacesFileAndDate() {
        VmTestDownloadHost host;
        host.visibleKinds = {3};
        VmScriptedHttpServer server;
        server.SetAnswer("/pics/a.png", VmScriptedHttpServer::Reply(200, "PNGDATA"));
        ClearFolder();
        // An empty a.png already exists, so the body must land in a - 1.png and this file must
        // stay empty.
        QFile(QDir(myFolder.path()).filePath(u"a.png"_s)).open(QIODevice::WriteOnly);
        auto url = std::make_shared<VmURL>(server.BaseUrl() + u"/pics/a.png"_s);
        VmDownloadThread job(url, QFileInfo(myFolder.path()));
        QCOMPARE(job.GetStateAsString(), u"Inited"_s);
        job.StartDownload();
        // StartDownload returns with the state still kInited and the temporary file already
        // created, before any answer arrives.
        QCOMPARE(job.GetState(), qint32(VmDownloadThread::kInited));
        const QString temporary = job.TemporaryFilePath();
        QVERIFY(QFile::exists(temporary));
        QTRY_COMPARE(job.GetState(), qint32(VmDownloadThread::kFinished));
        QCOMPARE(ReadFile(QDir(myFolder.path()).filePath(u"a - 1.png"_s)), QByteArray("PNGDATA"));
        QCOMPARE(ReadFile(QDir(myFolder.path()).filePath(u"a.png"_s)), QByteArray());
        // On success the temporary file is gone and its path is cleared.
        QVERIFY(!QFile::exists(temporary));
        QVERIFY(job.TemporaryFilePath().isEmpty());
        // Property "5" of the URL receives a date text on success; the failure tests expect
        // "Never" there instead.
        QCOMPARE(url->GetProperty(u"5"_s), u"2026-03-07"_s);
        // Properties 1 and 2 both show the seven-byte body through SizeText.
        QCOMPARE(job.GetProperty(1), u"7 B"_s);
        QCOMPARE(job.GetProperty(2), u"7 B"_s);
        // With the visibleKinds list set above, the host records one preview, named after the
        // placed file.
        QCOMPARE(host.previews, QStringList{u"a - 1.png"_s});

        // The request as sent: HTTP/1.0, exactly the headers of the HTTP client (Host, Accept,
        // Accept-Language) and the fixed agent, none of libcurl's own choosing.
        QCOMPARE(server.Requests().size(), 1);
        const QByteArray request = server.Requests().first();
        QVERIFY2(request.startsWith("GET /pics/a.png HTTP/1.0\r\n"), request.constData());
        const auto& parsed = server.ParsedRequests().first();
        QCOMPARE(parsed.HeaderNames(),
                 (QList<QByteArray>{"Host", "Accept", "Accept-Language", "User-Agent"}));
        QCOMPARE(parsed.Header("Accept"), QByteArray("*/*"));
        QCOMPARE(parsed.Header("Accept-Language"), QByteArray("en"));
        QCOMPARE(parsed.Header("User-Agent"), QByteArray("Mozilla/5.0 (Macintosh; U; PPC Mac OS X; en-us) "
                                                         "AppleWebKit/XX (KHTML, like Gecko) Safari/YY"));
    }

    void placedFileHasTheUmasksPermissions() {
        VmTestDownloadHost host;
        VmScriptedHttpServer server;
        server.SetAnswer("/m.txt", VmScriptedHttpServer::Reply(200, "m"));
        ClearFolder();
        // umask is process-wide, so it is changed only around Run and restored before any check
        // can return early. A file created as 0666 under umask 027 ends at 0640, which the check
        // below expects.
        const mode_t previous = ::umask(027);
        auto job = Run(server.BaseUrl() + u"/m.txt"_s);
        ::umask(previous);
        QCOMPARE(job->GetStateAsString(), u"Finished"_s);
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(QDir(myFolder.path()).filePath(u"m.txt"_s)).constData(), &status),
                 0);
        // Masking with 0777 keeps only the permission bits, so the file type bits don't take part
        // in the comparison.
        QCOMPARE(status.st_mode & 0777, mode_t(0640));
    }

    // The server keys answers by the encoded path. A blank typed in the path is sent as %20, yet
    // the placed name keeps the blank. A literal %20 in the address stays as it is in the name.
    // The /get.php answer also serves the query row, whose name keeps its query. A blank in the
    // host, or text that is no address, ends in "E-Malformed Address" with no file.
    void addressesWithBlanksAndMalformedOnes_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("placed");
        QTest::newRow("blank in the path") << u"/my file.txt"_s << u"Finished"_s << u"my file.txt"_s;
        QTest::newRow("blank in the query")
            << u"/get.php?name=a b"_s << u"Finished"_s << u"get.php?name=a b"_s;
        QTest::newRow("escape kept") << u"/my%20file.txt"_s << u"Finished"_s << u"my%20file.txt"_s;
        QTest::newRow("blank in the host")
            << u"http://exa mple.org/x"_s << u"E-Malformed Address"_s << QString();
        QTest::newRow("no address at all") << u"some words"_s << u"E-Malformed Address"_s << QString();
    }
    void addressesWithBlanksAndMalformedOnes() {
        QFETCH(QString, address);
        QFETCH(QString, state);
        QFETCH(QString, placed);
        VmTestDownloadHost host;
        VmScriptedHttpServer server;
        server.SetAnswer("/my%20file.txt", VmScriptedHttpServer::Reply(200, "spaced"));
        server.SetAnswer("/get.php", VmScriptedHttpServer::Reply(200, "spaced"));
        ClearFolder();
        // Rows starting with a slash are paths on the local server; the rest are used as the whole
        // address.
        auto job = Run(address.startsWith(u'/') ? server.BaseUrl() + address : address);
        QCOMPARE(job->GetStateAsString(), state);
        // The folder must hold exactly the one expected name, or nothing for the malformed rows.
        QCOMPARE(Names(myFolder.path()), placed.isEmpty() ? QStringList() : QStringList{placed});
        if (!placed.isEmpty()) {
            QCOMPARE(ReadFile(QDir(myFolder.path()).filePath(placed)), QByteArray("spaced"));
        }
    }

    // A 302 counts as a failure like the others: the redirect is not followed, which the single
    // request checked below confirms.
    void errorStatusFails_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("not found") << 404;
        QTest::newRow("redirect not followed") << 302;
        QTest::newRow("server error") << 500;
    }
    void errorStatusFails() {
        QFETCH(int, status);
        VmTestDownloadHost host;
        VmScriptedHttpServer server;
        server.SetAnswer("/page.html", VmScriptedHttpServer::Reply(status, "error page"));
        ClearFolder();
        auto job = Run(server.BaseUrl() + u"/page.html"_s);
        // The HTTP status becomes the error code, so StateText falls back to "Error " and the
        // number.
        QCOMPARE(job->GetStateAsString(), u"Error "_s + QString::number(status));
        QCOMPARE(Names(myFolder.path()), QStringList());
        QVERIFY(job->TemporaryFilePath().isEmpty());
        QCOMPARE(job->GetURL()->GetProperty(u"5"_s), u"Never"_s);
        QCOMPARE(server.Requests().size(), 1);
    }

    void failuresLeaveNothing_data() {
        QTest::addColumn<bool>("refused");
        QTest::newRow("refused") << true;
        QTest::newRow("body cut short") << false;
    }
    void failuresLeaveNothing() {
        QFETCH(bool, refused);
        VmTestDownloadHost host;
        VmScriptedHttpServer server;
        // The ten-byte reply gets cutAfter 4, which is the short-body row.
        auto cut = VmScriptedHttpServer::Reply(200, "0123456789");
        cut.cutAfter = 4;
        server.SetAnswer("/f.bin", cut);
        QString url = server.BaseUrl() + u"/f.bin"_s;
        if (refused) {
            // closed lives only in this block: listen picks a free port, and the port is freed
            // when closed is destroyed at the brace, so the job connects to a port with no
            // listener.
            QTcpServer closed;
            closed.listen(QHostAddress::LocalHost, 0);
            url = u"http://127.0.0.1:"_s + QString::number(closed.serverPort()) + u"/f.bin"_s;
        }
        ClearFolder();
        auto job = Run(url);
        // A refused connection and a truncated body end in the same state text.
        QCOMPARE(job->GetStateAsString(), u"E-Lost Connection"_s);
        QVERIFY(job->TemporaryFilePath().isEmpty());
        QCOMPARE(Names(myFolder.path()), QStringList());
        QCOMPARE(job->GetURL()->GetProperty(u"5"_s), u"Never"_s);
    }

    // An answer whose head is beyond what any server sends is a bad answer, like other oversized answers:
    // this machine is not short of memory.
    void oversizedHeadIsABadAnswer_data() {
        // Each head still starts as valid HTTP/1.0. The rows are one 64 MiB header, a 1 MiB status
        // line, or 10,000 lines of about 1 KiB, roughly 10 MB in all. The test appends a valid
        // Content-Length and a four-byte body, so only the size of the head is at fault.
        QTest::addColumn<QByteArray>("head");
        QTest::newRow("one header line of 64 MiB")
            << "HTTP/1.0 200 OK\r\nX-Filler: " + QByteArray(64 * 1024 * 1024, 'a') + "\r\n";
        QTest::newRow("a status line of 1 MiB") << "HTTP/1.0 200 " + QByteArray(1024 * 1024, 'o') + "\r\n";
        QTest::newRow("ten thousand header lines of 1 KiB")
            << "HTTP/1.0 200 OK\r\n" +
                   QByteArray("X-Filler: " + QByteArray(1024, 'b') + "\r\n").repeated(10'000);
    }
    void oversizedHeadIsABadAnswer() {
        QFETCH(QByteArray, head);
        VmTestDownloadHost host;
        VmScriptedHttpServer server;
        VmScriptedHttpServer::Answer answer;
        answer.raw = head + "Content-Length: 4\r\n\r\nbody";
        server.SetAnswer("/f.bin", answer);
        ClearFolder();
        auto job = Run(server.BaseUrl() + u"/f.bin"_s);
        QCOMPARE(job->GetStateAsString(), u"E-Bad Answer"_s);
        QVERIFY(job->TemporaryFilePath().isEmpty());
        QCOMPARE(Names(myFolder.path()), QStringList());
    }

    void fullDiskFailsAndLeavesNothing() {
        VmTestDownloadHost host;
        VmFullFileSystem disk;
        // The rest of the test is meaningless without the mount, so Problem's text is reported
        // instead.
        QVERIFY2(disk.Mounted(), qPrintable(disk.Problem()));
        VmScriptedHttpServer server;
        // The 64 KiB body is meant to be written onto the full disk.
        server.SetAnswer("/big.bin", VmScriptedHttpServer::Reply(200, QByteArray(64 * 1024, 'x')));
        auto job = Run(server.BaseUrl() + u"/big.bin"_s, disk.Path());
        QCOMPARE(job->GetStateAsString(), u"E-Disk Full"_s);
        // Only the disk's own filler file may remain: no temporary file and no partial download.
        QCOMPARE(Names(disk.Path()), QStringList{u"filler"_s});
        QVERIFY(job->TemporaryFilePath().isEmpty());
        QCOMPARE(job->GetURL()->GetProperty(u"5"_s), u"Never"_s);
    }

    // With a 2-second stall window and a limit of 64 bytes a second, 1 byte every 200 ms is 5
    // bytes a second and times out. 400 bytes every 100 ms is 4000 bytes a second and delivers all
    // 12000 bytes in 30 steps, about 3 seconds, inside Run's ten-second wait.
    void crawlingTransferTimesOutSteadyOneFinishes_data() {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("interval");
        QTest::addColumn<QString>("state");
        QTest::newRow("1 byte every 200 ms") << 1 << 200 << u"E-Timeout"_s;
        QTest::newRow("400 bytes every 100 ms") << 400 << 100 << u"Finished"_s;
    }
    void crawlingTransferTimesOutSteadyOneFinishes() {
        QFETCH(int, bytes);
        QFETCH(int, interval);
        QFETCH(QString, state);
        VmTestDownloadHost host;
        VmScriptedHttpServer server;
        server.SetAnswer("/drip.bin", VmScriptedHttpServer::Drip(QByteArray(12000, 'd'), bytes, interval));
        ClearFolder();
        auto job = Run(server.BaseUrl() + u"/drip.bin"_s, QString(), 2);
        QCOMPARE(job->GetStateAsString(), state);
        QCOMPARE(Names(myFolder.path()), state == u"Finished"_s ? QStringList{u"drip.bin"_s} : QStringList());
    }

    void authentication() {
        VmTestDownloadHost host;
        VmScriptedHttpServer server;
        auto secret = VmScriptedHttpServer::Reply(200, "secret body");
        // Both paths demand these credentials, so every run starts with an unauthorised answer.
        secret.credentials = "alice:s3cret";
        server.SetAnswer("/s.txt", secret);
        server.SetAnswer("/t.txt", secret);
        // Three wrong answers, then a cancel: four dialogs, the job fails with the 401, nothing placed.
        host.authorizationAnswers = {{true, u"alice"_s, u"x"_s},
                                     {true, u"bob"_s, u"s3cret"_s},
                                     {true, QString(), QString()},
                                     {false, QString(), QString()}};
        ClearFolder();
        auto job = Run(server.BaseUrl() + u"/s.txt"_s);
        // Each wrong answer costs one more request and one more dialog. The cancel at the fourth
        // dialog sends nothing, so four dialogs mean four requests: a first one without
        // credentials, then three retries.
        QCOMPARE(host.authorizationDialogs, 4);
        QCOMPARE(job->GetStateAsString(), u"Error 401"_s);
        QCOMPARE(Names(myFolder.path()), QStringList());
        QCOMPARE(server.Requests().size(), 4);
        QVERIFY(!server.Requests().first().contains("Authorization"));
        // The fourth request carries the third answer, an empty user and password, sent as the
        // Basic credentials of a lone colon.
        QVERIFY(server.Requests().at(3).contains(
            QByteArray("Authorization: Basic " + QByteArray(":").toBase64())));

        // The right answer: the retry carries it and its body is the file.
        host.authorizationAnswers = {{true, u"alice"_s, u"s3cret"_s}};
        job = Run(server.BaseUrl() + u"/t.txt"_s);
        // authorizationDialogs counts across jobs on the same host, so one more dialog takes it
        // from 4 to 5.
        QCOMPARE(host.authorizationDialogs, 5);
        QCOMPARE(ReadFile(QDir(myFolder.path()).filePath(u"t.txt"_s)), QByteArray("secret body"));

        // A closed dialog answers nothing: a new job's answer stays "do not try again".
        job = Run(server.BaseUrl() + u"/s.txt"_s);
        QCOMPARE(host.authorizationDialogs, 6);
        QCOMPARE(job->GetStateAsString(), u"Error 401"_s);
    }

    void bandwidthPerTick() {
        VmTestDownloadHost host;
        // ProbeJob exposes Event_ReceiveProgress so progress can be fed without a network;
        // host.ticks sets the tick value in force at each event.
        ProbeJob job(std::make_shared<VmURL>(u"http://h/x"_s), std::nullopt);
        host.ticks = 1060;
        // The first event, 1024 of 4096 bytes at tick 1060, gives a usage of 8.
        job.Event_ReceiveProgress(1024, 4096);
        QCOMPARE(job.GetBandwithUsage(), 8);
        // A second event at the same tick raises the downloaded count to 4096 but leaves the usage
        // at 8.
        job.Event_ReceiveProgress(4096, 4096);
        QCOMPARE(job.GetBandwithUsage(), 8);
        QCOMPARE(job.DownloadedBytes(), qint64(4096));
        host.ticks = 1090;
        // At tick 1090, 30 ticks later, 2048 more bytes give a usage of 32.
        job.Event_ReceiveProgress(4096 + 2048, 8192);
        QCOMPARE(job.GetBandwithUsage(), 32);
    }

    void closeBeforeAndDuringDownload() {
        VmTestDownloadHost host;
        VmDownloadThread idle(std::make_shared<VmURL>(u"http://h/x"_s), std::nullopt);
        // Close on a job that was never started still sets the canceled state.
        idle.Close();
        QCOMPARE(idle.GetStateAsString(), u"Canceled"_s);

        VmScriptedHttpServer server;
        // Silent keeps the connection open without answering, so the job stays Connected until it
        // is closed.
        server.SetAnswer("/slow", VmScriptedHttpServer::Silent());
        VmDownloadThread job(std::make_shared<VmURL>(server.BaseUrl() + u"/slow"_s),
                             QFileInfo(myFolder.path()));
        job.StartDownload();
        // The path is read now because the job clears it once it ends.
        const QString temporary = job.TemporaryFilePath();
        QTRY_COMPARE(job.GetStateAsString(), u"Connected"_s);
        job.Close();
        // Close takes effect at once and removes the temporary file.
        QCOMPARE(job.GetState(), qint32(VmDownloadThread::kCanceled));
        QVERIFY(!QFile::exists(temporary));
        // The pause lets any late events of the aborted transfer run, and they must not move the
        // state away from kCanceled.
        QTest::qWait(50);
        QCOMPARE(job.GetState(), qint32(VmDownloadThread::kCanceled));
    }

    void noTargetFolderKeepsOnlyTheDate() {
        VmTestDownloadHost host;
        VmScriptedHttpServer server;
        server.SetAnswer("/n.txt", VmScriptedHttpServer::Reply(200, "n"));
        auto url = std::make_shared<VmURL>(server.BaseUrl() + u"/n.txt"_s);
        // Without a target folder the job still downloads into a temporary file, removes it at the
        // end and stamps the URL's property 5.
        VmDownloadThread job(url, std::nullopt);
        job.StartDownload();
        const QString temporary = job.TemporaryFilePath();
        QTRY_COMPARE(job.GetState(), qint32(VmDownloadThread::kFinished));
        QVERIFY(!QFile::exists(temporary));
        QCOMPARE(url->GetProperty(u"5"_s), u"2026-03-07"_s);
    }
};

VORL_TEST_MAIN(TestDownloadJob)
#include "TestDownloadJob.moc"
