#include "VmDiskServerFixture.h"
#include "netdisk/LoadFromIDiskWindow.h"
#include "netdisk/SaveToIDiskWindow.h"
#include "netdisk/VmWebDAVTools.h"
#include "support/VmDiskListing.h"
#include "support/VmSanitizerBuild.h"
#include "support/VmScriptedDav.h"
#include "support/VmScriptedDialogs.h"
#include "support/VmStallWatch.h"
#include "support/VmTestPrograms.h"
#include "support/VmTestSupport.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The network disk against servers that do not behave: one that trickles, one that says it stored an upload
// and keeps nothing, one that never answers, one that sends more than any collection, one whose small answer
// declares an entity and refers to it a hundred thousand times or gives one element a hundred thousand
// attributes (in plain bytes, or in UTF-7 where no "<" shows as one), one whose listing places hidden uploads
// outside the folder it lists, names folders like uploads or quotes responses inside properties, and older
// ones that declare their answers in ISO-8859-1 and its kin. Each failure ends the operation with its
// message, loses nothing, leaves nothing stuck and never holds the window. A scripted server on 127.0.0.1
// plays the disk, and the program's disk tools stand in with a slow-transfer span of 2 seconds and a
// connection time-out of 1, so the tests need not wait a minute.
class TestWebDAVHostile : public QObject, private VmDiskServerFixture {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void slowDownloads_data();
    void slowDownloads();
    void stallingUploadAnswerFails_data();
    void stallingUploadAnswerFails();
    void uploadTheDiskDoesNotKeep_data();
    void uploadTheDiskDoesNotKeep();
    void serverThatDoesNotAnswer_data();
    void serverThatDoesNotAnswer();
    void downloadLargerThanAnyCollection();
    void hostileAnswersAreRefusedAtOnce_data();
    void hostileAnswersAreRefusedAtOnce();
    void ordinaryListingOfTenThousandIsReadWhole();
    void everyFailureLeavesBothWindowsIdle_data();
    void everyFailureLeavesBothWindowsIdle();
    void onlyHiddenUploadsInTheFolderAreRemoved();
    void encodingsWhoseMarkupIsAscii_data();
    void encodingsWhoseMarkupIsAscii();
    void marksBelongToTheResponseThatHoldsThem_data();
    void marksBelongToTheResponseThatHoldsThem();

private:
    // UnsavedCollection, the server answering the size check of its save as "Mine.tvr" with the size the
    // save writes.
    qint64 UnsavedCollectionTheDiskKeeps(const QString& url);

    static constexpr int kSpanSeconds = 2;
    static constexpr int kConnectSeconds = 1;

    VmScriptedHttpServer myServer;
    QTemporaryDir myFolder;
    VmWebDAVTools myShortSpanTools{kSpanSeconds, kConnectSeconds};
};

void TestWebDAVHostile::initTestCase() {
    VmDiskTools::Replace(&myShortSpanTools);
}

void TestWebDAVHostile::cleanupTestCase() {
    VmDiskTools::Replace(nullptr);
}

void TestWebDAVHostile::init() {
    VmScriptedDav::Serve(myServer, {u"Slow.tvr"_s});
    SetUpDisk(VmScriptedDav::AddressPattern(myServer), VmScriptedDav::Account(), u"secret"_s);
}

void TestWebDAVHostile::cleanup() {
    TearDownDisk();
}

qint64 TestWebDAVHostile::UnsavedCollectionTheDiskKeeps(const QString& url) {
    const qint64 size = UnsavedCollection(url, myFolder.filePath(u"probe.tvr"_s));
    myServer.SetAnswer("PROPFIND " + VmScriptedDav::DocumentPath(u"Mine.tvr"_s),
                       VmScriptedDav::Stored(u"Mine.tvr"_s, size));
    return size;
}

// A download slower than 1 KB/s over the span is given up with the copy's messages; one above it is not
// cut. Either way the window shows how far the copy got while it runs.
void TestWebDAVHostile::slowDownloads_data() {
    QTest::addColumn<qsizetype>("bytes");
    QTest::addColumn<int>("interval");
    QTest::addColumn<bool>("fails");
    QTest::newRow("2 bytes a second") << qsizetype(2) << 1000 << true;
    QTest::newRow("20 KB a second") << qsizetype(4096) << 200 << false;
}

void TestWebDAVHostile::slowDownloads() {
    QFETCH(qsizetype, bytes);
    QFETCH(int, interval);
    QFETCH(bool, fails);
    myServer.SetAnswer("GET " + VmScriptedDav::DocumentPath(u"Slow.tvr"_s),
                       VmScriptedHttpServer::Drip(VmTestSupport::Noise(20 * 1024), bytes, interval));
    myHost->myStore->AppendUrl(u"https://kept.example/"_s);
    auto* window = OpenWindow<LoadFromIDiskWindow>();
    OpenFirstRow(window);
    auto* transfer = window->findChild<QLabel*>(u"TransferText"_s);
    QTRY_VERIFY(transfer->isVisible() && transfer->text().contains(u" of "_s));
    QElapsedTimer clock;
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(!window->IsOperationRunning(), 20000);
    QVERIFY(!transfer->isVisible());
    if (fails) {
        QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(myDialogs->Messages(), (QStringList{VmWebDAV::GeneralProblemText(u"CPF"_s, 1),
                                                     LoadFromIDiskWindow::CopyFailedText()}));
    } else {
        // The copy came through whole; what came is no collection, which is said as such.
        QTRY_COMPARE(myDialogs->Messages(), QStringList{u"This is not a Vorl collection."_s});
    }
    QCOMPARE(myHost->myReplacements, 0);
    QVERIFY(myHost->myStore->GetUrlUsingURL(u"https://kept.example/"_s));
    QCOMPARE(window->Driver().GetState(), 0);
}

// An upload the server takes whole and then answers a byte a second, or begins to answer and then says
// nothing more, fails within the slow span of the answer's beginning: a server that has begun to answer has
// the upload, and no tunnel between is still carrying it, however long the slowest pace accepted would take
// for it (more than a minute for this collection). The collection, saved without a document, stays unsaved.
void TestWebDAVHostile::stallingUploadAnswerFails_data() {
    QTest::addColumn<int>("interval"); // between the bytes of the answer's body
    QTest::newRow("a byte a second") << 1000;
    QTest::newRow("silent after the head") << 3'600'000;
}

void TestWebDAVHostile::stallingUploadAnswerFails() {
    QFETCH(int, interval);
    myServer.SetAnswer("PUT *", VmScriptedHttpServer::Drip(QByteArray(100, 'x'), 1, interval));
    for (int i = 0; i < 3000; ++i) {
        myHost->myStore->AppendUrl(u"https://"_s + QString::fromLatin1(VmTestSupport::Noise(24).toHex()) +
                                   u".example/"_s);
    }
    const qint64 size = UnsavedCollection(u"https://unsaved.example/"_s, myFolder.filePath(u"probe.tvr"_s));
    QVERIFY2(size > 100 * VmWebDAVTools::kSlowBytesPerSecond, qPrintable(QString::number(size)));
    auto* window = OpenWindow<SaveToIDiskWindow>();
    window->findChild<QLineEdit*>(u"SaveAsNameField"_s)->setText(u"Mine"_s);
    QTest::mouseClick(window->findChild<QPushButton*>(u"SaveButton"_s), Qt::LeftButton);
    // The server answers as soon as it has the whole upload.
    const auto uploaded = [this] {
        const QStringList lines = myServer.RequestLines();
        return std::any_of(lines.cbegin(), lines.cend(),
                           [](const QString& line) { return line.startsWith(u"PUT "_s); });
    };
    QTRY_VERIFY_WITH_TIMEOUT(uploaded(), 20000);
    QElapsedTimer clock;
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(!window->IsOperationRunning(), 20000);
    // The span, and some seconds for a loaded machine, as the other failures within the span here have: the
    // slowest pace accepted would take more than a minute and a half for this upload.
    QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(myDialogs->Messages(),
             (QStringList{VmWebDAV::GeneralProblemText(u"CPT"_s, 1), SaveToIDiskWindow::CopyFailedText()}));
    QVERIFY(myHost->myStore->IsDirty());
    QCOMPARE(window->Driver().GetState(), 0);
    // The part of the upload is taken away again.
    QTRY_VERIFY(myServer.RequestLines().constLast().startsWith(u"DELETE /alice/Vorl/.vorl-upload-"_s));
}

// A server may answer that it stored an upload and keep nothing, or less: the size read back decides, and a
// collection saved without a document stays unsaved unless its copy is there whole.
void TestWebDAVHostile::uploadTheDiskDoesNotKeep_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("sizeChange"); // what the server reports, against the size sent; -1: none
    QTest::addColumn<bool>("saved");
    QTest::newRow("nothing under the name") << 404 << qint64(0) << false;
    QTest::newRow("an empty document") << 207 << qint64(-1000000) << false;
    QTest::newRow("no size told") << 207 << qint64(-1) << false;
    QTest::newRow("kept whole") << 207 << qint64(0) << true;
}

void TestWebDAVHostile::uploadTheDiskDoesNotKeep() {
    QFETCH(int, status);
    QFETCH(qint64, sizeChange);
    QFETCH(bool, saved);
    const qint64 size = UnsavedCollectionTheDiskKeeps(u"https://unsaved.example/"_s);
    QVERIFY(size > 0);
    const QByteArray target = "PROPFIND " + VmScriptedDav::DocumentPath(u"Mine.tvr"_s);
    if (status == 404) {
        myServer.SetAnswer(target, VmScriptedHttpServer::Reply(404, "gone"));
    } else if (sizeChange == -1) {
        myServer.SetAnswer(
            target, VmScriptedHttpServer::Reply(207, VmScriptedDav::Multistatus({"/alice/Vorl/Mine.tvr"})));
    } else {
        myServer.SetAnswer(target,
                           VmScriptedDav::Stored(u"Mine.tvr"_s, std::max<qint64>(0, size + sizeChange)));
    }
    auto* window = OpenWindow<SaveToIDiskWindow>();
    window->findChild<QLineEdit*>(u"SaveAsNameField"_s)->setText(u"Mine"_s);
    QTest::mouseClick(window->findChild<QPushButton*>(u"SaveButton"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window->IsOperationRunning(), 20000);
    QVERIFY(myServer.RequestLines().contains(QString::fromLatin1(target + " HTTP/1.0")));
    if (saved) {
        QVERIFY(myDialogs->Messages().isEmpty());
    } else {
        QCOMPARE(myDialogs->Messages(), (QStringList{VmWebDAV::GeneralProblemText(u"CPT"_s, 1),
                                                     SaveToIDiskWindow::CopyFailedText()}));
    }
    QCOMPARE(myHost->myStore->IsDirty(), !saved);
    QCOMPARE(window->Driver().GetState(), 0);
}

// A mount that gets no answer says so, in one box, keeping its code; nothing stays mounted. A server that
// never takes the connection (the queue of its port full, as with a machine gone) is given up after the
// tools' connection time-out.
void TestWebDAVHostile::serverThatDoesNotAnswer_data() {
    QTest::addColumn<QString>("server");
    QTest::newRow("silent server") << u"silent"_s;
    QTest::newRow("no server at the address") << u"none"_s;
    QTest::newRow("a connection never taken") << u"full"_s;
}

void TestWebDAVHostile::serverThatDoesNotAnswer() {
    QFETCH(QString, server);
    QTcpServer other;
    QTcpSocket waiting;
    if (server == u"silent") {
        myServer.SetAnswer("PROPFIND /alice/", VmScriptedHttpServer::Silent());
    } else {
        // A port that takes no connection from here on: none is listening, or its queue is full with one
        // that nobody accepts.
        other.setListenBacklogSize(0);
        other.setMaxPendingConnections(0);
        QVERIFY(other.listen(QHostAddress::LocalHost, 0));
        if (server == u"full") {
            waiting.connectToHost(QHostAddress::LocalHost, other.serverPort());
            QVERIFY(waiting.waitForConnected(5000));
        }
        mySettings->SetText(QString::fromLatin1(VmWebDAV::kMacNewsDiskURLKey),
                            u"http://127.0.0.1:%1/{account}/"_s.arg(other.serverPort()));
        if (server == u"none") {
            other.close();
        }
    }
    auto* window = OpenWindow<LoadFromIDiskWindow>();
    QElapsedTimer clock;
    clock.start();
    Connect(window);
    QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(myDialogs->Messages(), QStringList{VmWebDAV::NoAnswerText(u"MO"_s, 1)});
    QCOMPARE(window->Driver().GetState(), 0);
    QVERIFY(!myTools->IsDirectory(u"/Volumes/VorlDisk/"_s));
    QVERIFY(window->findChild<QAbstractButton*>(u"ReloadButton"_s)->isEnabled());
}

// No more is taken from the disk than the largest collection the program takes from the network.
void TestWebDAVHostile::downloadLargerThanAnyCollection() {
    const QByteArray document = VmTestSupport::SavedDocument(
        myFolder.filePath(u"fixture.tvr"_s), {u"https://a.example/"_s, u"https://b.example/"_s});
    myServer.SetAnswer("GET " + VmScriptedDav::DocumentPath(u"Slow.tvr"_s),
                       VmScriptedHttpServer::Reply(200, document));
    myHost->myStore->AppendUrl(u"https://kept.example/"_s);
    // A window that takes a byte less than the document.
    VmDocumentBudget budget;
    budget.maxDownloadBytes = document.size() - 1;
    auto* window = OpenWindow<LoadFromIDiskWindow>(budget);
    OpenFirstRow(window);
    QTRY_VERIFY_WITH_TIMEOUT(!window->IsOperationRunning(), 20000);
    // Told as the document's size, not as a problem of the system to try again.
    QCOMPARE(
        myDialogs->Messages(),
        QStringList{
            u"This collection is too large to be opened from the network: Vorl takes collection "_s
            u"documents of at most "_s +
            QLocale::system().formattedDataSize(document.size() - 1, 0, QLocale::DataSizeTraditionalFormat) +
            u" from there."_s});
    QCOMPARE(myHost->myReplacements, 0);
    // The program's window, within whose bound it is, opens the same document.
    delete window;
    auto* program = OpenWindow<LoadFromIDiskWindow>();
    OpenFirstRow(program);
    QTRY_VERIFY_WITH_TIMEOUT(!program->IsOperationRunning(), 20000);
    QCOMPARE(myHost->myReplacements, 1);
    QCOMPARE(myHost->myStore->GetNrOfURLs(), 1);
}

namespace {
// A multistatus answer naming one document of the folder, with a size, in one response.
QByteArray OneResponse(const QByteArray& prolog, const QByteArray& attributes, const QByteArray& href) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + prolog +
           "<D:multistatus xmlns:D=\"DAV:\"><D:response" + attributes + "><D:href>/alice/Vorl/" + href +
           "</D:href><D:propstat><D:prop><D:getcontentlength>1</D:getcontentlength><D:resourcetype/></D:prop>"
           "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response></D:multistatus>";
}

// An answer of 304 KB that declares one entity of 4,000 characters and refers to it 100,000 times in one
// href: 400 million characters once the entity is expanded.
QByteArray EntityAnswer() {
    QByteArray references;
    for (int i = 0; i < 100'000; ++i) {
        references += "&e;";
    }
    return OneResponse("<!DOCTYPE D:multistatus [<!ENTITY e \"" + QByteArray(4000, 'e') + "\">]>",
                       QByteArray(), references);
}

// `count` attributes, each of which the reader would compare with every one before it on one element.
QByteArray Attributes(int count, const QByteArray& each = "=\"\"") {
    QByteArray attributes;
    for (int i = 0; i < count; ++i) {
        attributes += " a" + QByteArray::number(i) + each;
    }
    return attributes;
}

// The answer as a server whose XML declaration names `encoding` writes it: in most encodings the same bytes.
// UTF-7 writes every "<" after the declaration "+ADw-", EBCDIC (IBM037) everything after it in bytes of its
// own: read byte for byte neither holds any markup, read as declared each is the same answer again.
QByteArray Declared(QByteArray answer, const QByteArray& encoding) {
    answer.replace("encoding=\"utf-8\"", QByteArray("encoding=\"" + encoding + '"'));
    const qsizetype declared = answer.indexOf("?>") + 2;
    QByteArray rest = answer.mid(declared);
    if (encoding == "UTF-7") {
        rest.replace("<", "+ADw-");
    } else if (encoding == "IBM037") {
        QStringEncoder ebcdic("IBM037");
        rest = ebcdic(QString::fromLatin1(rest));
    }
    return answer.left(declared) + rest;
}
} // namespace

// Such an answer to any PROPFIND of an open's Connect or of a save (the folder's listing, read for the hidden
// uploads to remove and again for the list after the save; the size check of the upload) is a bad answer,
// refused at once: the listing or the save fails as a bad answer fails (or the save goes on, when only its
// clean-up could not read the folder), and the window answers throughout, its thread never held for 100 ms.
// Read, the entity's answer would hold the window for some twenty seconds and more than 2 GB for each
// reading, the attributes' for minutes, the UTF-7 answers for 15 to 40 seconds each.
void TestWebDAVHostile::hostileAnswersAreRefusedAtOnce_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("saving");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QStringList>("messages");
    const QList<std::pair<const char*, QByteArray>> answers{
        {"an entity referred to 100,000 times", EntityAnswer()},
        {"100,000 attributes", OneResponse(QByteArray(), Attributes(100'000), "a.tvr")},
        {"100,000 attributes in UTF-7",
         Declared(OneResponse(QByteArray(), Attributes(100'000), "a.tvr"), "UTF-7")},
        {"100,000 attributes in ISO-8859-1",
         Declared(OneResponse(QByteArray(), Attributes(100'000), "a.tvr"), "ISO-8859-1")},
        {"150,000 attributes in UTF-7",
         Declared(OneResponse(QByteArray(), Attributes(150'000), "a.tvr"), "UTF-7")},
        {"an ATTLIST of 100,000 attributes in UTF-7",
         Declared(OneResponse("<!DOCTYPE D:multistatus [<!ATTLIST D:response" +
                                  Attributes(100'000, " CDATA \"\"") + ">]>",
                              QByteArray(), "a.tvr"),
                  "UTF-7")},
    };
    for (const auto& [what, answer] : answers) {
        QTest::addRow("%s, the open window's listing", what)
            << answer << false << ("PROPFIND " + VmScriptedDav::FolderPath())
            << QStringList{VmWebDAV::GeneralProblemText(u"LS"_s, 1)};
        QTest::addRow("%s, the save's listings", what)
            << answer << true << ("PROPFIND " + VmScriptedDav::FolderPath())
            << QStringList{VmWebDAV::GeneralProblemText(u"LS"_s, 1)};
        QTest::addRow("%s, the save's size check", what)
            << answer << true << ("PROPFIND " + VmScriptedDav::DocumentPath(u"Mine.tvr"_s))
            << QStringList{VmWebDAV::GeneralProblemText(u"CPT"_s, 1), SaveToIDiskWindow::CopyFailedText()};
    }
}

void TestWebDAVHostile::hostileAnswersAreRefusedAtOnce() {
    QFETCH(QByteArray, answer);
    QFETCH(bool, saving);
    QFETCH(QByteArray, request);
    QFETCH(QStringList, messages);
    const qint64 size = UnsavedCollection(u"https://unsaved.example/"_s, myFolder.filePath(u"probe.tvr"_s));
    QVERIFY(size > 0);
    // The disk answers on a thread of its own, as a disk elsewhere does: what the window's thread does is the
    // program's alone.
    const VmThreadedHttpServer server([&answer, &request, size](VmScriptedHttpServer& scripted) {
        VmScriptedDav::Serve(scripted, {});
        scripted.SetAnswer("PROPFIND " + VmScriptedDav::DocumentPath(u"Mine.tvr"_s),
                           VmScriptedDav::Stored(u"Mine.tvr"_s, size));
        scripted.SetAnswer(request, VmScriptedHttpServer::Reply(207, answer));
    });
    mySettings->SetText(QString::fromLatin1(VmWebDAV::kMacNewsDiskURLKey),
                        VmScriptedDav::AddressPattern(server));
    VmNetDiskWindow* window = nullptr;
    if (saving) {
        window = OpenWindow<SaveToIDiskWindow>();
        window->findChild<QLineEdit*>(u"SaveAsNameField"_s)->setText(u"Mine"_s);
    } else {
        window = OpenWindow<LoadFromIDiskWindow>();
    }
    const bool peakReset = VmTestSupport::ResetPeakMemory();
    const double held = VmTestSupport::PeakMemoryMiB();
    VmStallPasses passes;
    while (passes.More()) {
        const qsizetype shown = myDialogs->Messages().size();
        const VmStallWatch stalls;
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(window->findChild<QPushButton*>(saving ? u"SaveButton"_s : u"ReloadButton"_s),
                          Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!window->IsOperationRunning(), 60000);
        qInfo("%lld ms, %.0f ms of work, the window's thread at most %.1f ms held in one turn",
              clock.elapsed(), stalls.ProcessCpuMs(), stalls.LongestMs());
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(stalls.ProcessCpuMs() < 1000, qPrintable(QString::number(stalls.ProcessCpuMs())));
        QCOMPARE(myDialogs->Messages().mid(shown), messages);
        QCOMPARE(window->Driver().GetState(), 0);
        QVERIFY(window->findChild<QAbstractButton*>(u"ReloadButton"_s)->isEnabled());
        passes.Take(stalls);
    }
    VM_VERIFY_SHORT_TURNS(passes);
    if (peakReset) {
        const double grown = VmTestSupport::PeakMemoryMiB() - held;
        QVERIFY2(grown < (VmTestSupport::kSanitized ? 400 : 200), qPrintable(QString::number(grown)));
    }
    const QStringList lines = server.RequestLines();
    QVERIFY(lines.contains(QString::fromLatin1(request + " HTTP/1.0")));
    if (saving) {
        // Saved unless the size of what the disk holds could not be read.
        QCOMPARE(myHost->myStore->IsDirty(), messages.size() > 1);
        QVERIFY(std::any_of(lines.cbegin(), lines.cend(), [](const QString& line) {
            return line.startsWith(u"MOVE /alice/Vorl/.vorl-upload-"_s);
        }));
    }
}

// An ordinary folder of 10,000 documents is listed whole.
void TestWebDAVHostile::ordinaryListingOfTenThousandIsReadWhole() {
    QStringList names;
    for (int i = 0; i < 10'000; ++i) {
        names.append(u"Document & %1.tvr"_s.arg(i, 5, 10, QLatin1Char('0')));
    }
    VmScriptedDav::Serve(myServer, names);
    auto* window = OpenWindow<LoadFromIDiskWindow>();
    Connect(window);
    QVERIFY(myDialogs->Messages().isEmpty());
    QCOMPARE(VmDiskListing::Names(window), names);
}

// Whatever way an operation of either window fails (a listing refused as a bad answer or failed by the
// server, a wrong password, the password dialog cancelled, no server at the address, an upload or a download
// the server fails or cuts off), it ends with its message and leaves both windows idle and usable: no busy
// bar, their controls back, and the next Connect lists the folder.
void TestWebDAVHostile::everyFailureLeavesBothWindowsIdle_data() {
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("messages");
    const QStringList listing{VmWebDAV::GeneralProblemText(u"LS"_s, 1)};
    const QStringList refused{VmWebDAV::RefusedText(u"MO"_s, 1)};
    const QStringList gone{VmWebDAV::NoAnswerText(u"MO"_s, 1)};
    const QStringList upload{VmWebDAV::GeneralProblemText(u"CPT"_s, 1), SaveToIDiskWindow::CopyFailedText()};
    for (const QString& action : {u"connect"_s, u"save"_s}) {
        QTest::addRow("a listing refused, %s", qPrintable(action)) << u"bad listing"_s << action << listing;
        QTest::addRow("a listing the server fails, %s", qPrintable(action))
            << u"listing error"_s << action << listing;
        QTest::addRow("a wrong password, %s", qPrintable(action)) << u"wrong password"_s << action << refused;
        QTest::addRow("the password cancelled, %s", qPrintable(action))
            << u"no password"_s << action << QStringList();
        QTest::addRow("no server, %s", qPrintable(action)) << u"no server"_s << action << gone;
    }
    QTest::newRow("an upload the server fails") << u"upload error"_s << u"save"_s << upload;
    QTest::newRow("an upload cut off") << u"upload cut"_s << u"save"_s << upload;
    QTest::newRow("a download the server fails")
        << u"download error"_s << u"open"_s
        << QStringList{VmWebDAV::GeneralProblemText(u"CPF"_s, 1), LoadFromIDiskWindow::CopyFailedText()};
}

void TestWebDAVHostile::everyFailureLeavesBothWindowsIdle() {
    QFETCH(QString, failure);
    QFETCH(QString, action);
    QFETCH(QStringList, messages);
    QTcpServer closed;
    if (failure == u"bad listing") {
        myServer.SetAnswer("PROPFIND " + VmScriptedDav::FolderPath(),
                           VmScriptedHttpServer::Reply(207, Declared(OneResponse({}, {}, "a.tvr"), "UTF-7")));
    } else if (failure == u"listing error") {
        myServer.SetAnswer("PROPFIND " + VmScriptedDav::FolderPath(), VmScriptedHttpServer::Reply(500, "no"));
    } else if (failure == u"wrong password") {
        myServer.SetAnswer("PROPFIND /alice/", VmScriptedHttpServer::Reply(401, "who?"));
    } else if (failure == u"no password") {
        myPasswords->SetPassword(QString());
    } else if (failure == u"no server") {
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        mySettings->SetText(QString::fromLatin1(VmWebDAV::kMacNewsDiskURLKey),
                            u"http://127.0.0.1:%1/{account}/"_s.arg(closed.serverPort()));
        closed.close();
    } else if (failure == u"upload error") {
        myServer.SetAnswer("PUT *", VmScriptedHttpServer::Reply(500, "no"));
    } else if (failure == u"upload cut") {
        VmScriptedHttpServer::Answer cut;
        cut.raw = "HTTP/1.0 201 Created\r\nContent-Length: 100\r\n\r\nx";
        myServer.SetAnswer("PUT *", cut);
    } else if (failure == u"download error") {
        myServer.SetAnswer("GET " + VmScriptedDav::DocumentPath(u"Slow.tvr"_s),
                           VmScriptedHttpServer::Reply(500, "no"));
    }
    QVERIFY(UnsavedCollectionTheDiskKeeps(u"https://kept.example/"_s) > 0);
    auto* open = OpenWindow<LoadFromIDiskWindow>();
    auto* save = OpenWindow<SaveToIDiskWindow>();
    save->findChild<QLineEdit*>(u"SaveAsNameField"_s)->setText(u"Mine"_s);
    VmNetDiskWindow* window = action == u"save" ? static_cast<VmNetDiskWindow*>(save) : open;
    if (action == u"open") {
        OpenFirstRow(open);
    } else {
        QTest::mouseClick(
            window->findChild<QPushButton*>(action == u"save" ? u"SaveButton"_s : u"ReloadButton"_s),
            Qt::LeftButton);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!window->IsOperationRunning(), 60000);
    QCOMPARE(myDialogs->Messages(), messages);
    QCOMPARE(myHost->myReplacements, 0);
    // Only a save whose listing afterwards failed has landed.
    QCOMPARE(myHost->myStore->IsDirty(), action != u"save" || failure.contains(u"password") ||
                                             failure == u"no server" || failure.startsWith(u"upload"));
    for (VmNetDiskWindow* each : {static_cast<VmNetDiskWindow*>(open), static_cast<VmNetDiskWindow*>(save)}) {
        QVERIFY(!VmNetDiskWindow::IsAnyOperationRunning());
        QVERIFY(!each->findChild<QProgressBar*>(u"MainProgressBar"_s)->isVisible());
        QVERIFY(each->findChild<QAbstractButton*>(u"ReloadButton"_s)->isEnabled());
        QVERIFY(each->findChild<QLineEdit*>(u"IDiskNameField"_s)->isEnabled());
        QVERIFY(each->findChild<QComboBox*>(u"IDiskTypePopup"_s)->isEnabled());
        QCOMPARE(each->Driver().GetState(), 0);
    }
    QVERIFY(save->findChild<QPushButton*>(u"SaveButton"_s)->isEnabled());
    // Usable: the next Connect, against a server that behaves, lists the folder.
    VmScriptedDav::Serve(myServer, {u"Listed.tvr"_s});
    mySettings->SetText(QString::fromLatin1(VmWebDAV::kMacNewsDiskURLKey),
                        VmScriptedDav::AddressPattern(myServer));
    myPasswords->SetPassword(u"secret"_s);
    Connect(open);
    QCOMPARE(VmDiskListing::Names(open), QStringList{u"Listed.tvr"_s});
    QCOMPARE(myDialogs->Messages(), messages);
}

// The hidden uploads this program left in the folder go before the next upload there; what the listing places
// anywhere else (the parent folder, a subfolder, another host, port or scheme, no address on the disk at all)
// is no entry of the folder, and nothing of the same name is removed from it. Nor is what bears an upload's
// name but may be more than a document: a collection (its href ending in "/", or its resource type saying
// so), whose removal takes all it holds, or a name holding "\", a folder's separator to some servers.
void TestWebDAVHostile::onlyHiddenUploadsInTheFolderAreRemoved() {
    const QByteArray prefix = VmWebDAVTools::UploadPrefix().toUtf8();
    const QByteArray folder = VmScriptedDav::FolderPath();
    const QByteArray host = myServer.BaseUrl().toUtf8();
    const QByteArray otherPort =
        "http://127.0.0.1:" + QByteArray::number(QUrl(myServer.BaseUrl()).port() + 1);
    const QList<QByteArray> hrefs{
        folder,
        // In the folder: by path, by address, relative to the folder, by a path that leads back into it.
        folder + prefix + "path",
        host + folder + prefix + "address",
        prefix + "relative",
        "../Vorl/" + prefix + "back",
        // Elsewhere.
        "/alice/" + prefix + "parent",
        "../" + prefix + "parent-relative",
        folder + "sub/" + prefix + "sub",
        folder + "sub%2F" + prefix + "slash",
        folder + prefix + "query?x=1",
        "http://127.0.0.2:" + QByteArray::number(QUrl(myServer.BaseUrl()).port()) + folder + prefix + "host",
        otherPort + folder + prefix + "port",
        "https://127.0.0.1:" + QByteArray::number(QUrl(myServer.BaseUrl()).port()) + folder + prefix +
            "scheme",
        "//other.invalid" + folder + prefix + "scheme-relative",
        "file://" + folder + prefix + "file",
        "javascript:x('" + folder + prefix + "script')",
        // Names that may stand for more than a document.
        folder + prefix + "back%5Cslash",
        folder + prefix + "collection/",
        // Another program's, in the folder.
        folder + ".vorl-upload-000000000000-other",
        folder + "Listed.tvr",
        "/alice/Elsewhere.tvr",
    };
    // And one whose resource type says it is a collection.
    QByteArray listing = VmScriptedDav::Multistatus(hrefs);
    listing.insert(listing.lastIndexOf("</D:multistatus>"),
                   "<D:response><D:href>" + folder + prefix +
                       "typed</D:href><D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype>"
                       "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>");
    myServer.SetAnswer("PROPFIND " + folder, VmScriptedHttpServer::Reply(207, listing));
    QVERIFY(UnsavedCollectionTheDiskKeeps(u"https://unsaved.example/"_s) > 0);
    auto* window = OpenWindow<SaveToIDiskWindow>();
    window->findChild<QLineEdit*>(u"SaveAsNameField"_s)->setText(u"Mine"_s);
    const qsizetype before = myServer.RequestLines().size();
    QTest::mouseClick(window->findChild<QPushButton*>(u"SaveButton"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window->IsOperationRunning(), 20000);
    QVERIFY(myDialogs->Messages().isEmpty());
    QStringList removed;
    for (const QString& line : myServer.RequestLines().mid(before)) {
        if (line.startsWith(u"DELETE "_s)) {
            removed.append(line.section(u' ', 1, 1).mid(folder.size() + prefix.size()));
        }
    }
    QCOMPARE(removed, (QStringList{u"path"_s, u"address"_s, u"relative"_s, u"back"_s}));
    // The list after the save shows the folder's one document, and nothing the listing placed elsewhere.
    QCOMPARE(VmDiskListing::Names(window), QStringList{u"Listed.tvr"_s});
}

// Older servers and proxies declare their answers in ISO-8859-1, US-ASCII or windows-1252, or spell UTF-8
// "UTF8": the markup is the same ASCII bytes, and such an answer reads as the same answer in UTF-8 does, its
// names decoded as it declares (0xE9 is "é" in ISO-8859-1, 0x80 "€" in windows-1252). The open lists the
// folder and opens the document of that name; the save replaces the document, reads its size back and ends
// with no message. An answer in an encoding whose markup is not those bytes (UTF-7, EBCDIC) is refused as
// before, and so is one holding a byte its encoding has no character for, as the same answer in UTF-8 is:
// then only the listings are refused, and the save, whose size check is plain ASCII, stands.
void TestWebDAVHostile::encodingsWhoseMarkupIsAscii_data() {
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("href"); // the name as the answer writes it
    QTest::addColumn<QString>("name");    // as listed; empty when the listing is refused
    QTest::addColumn<bool>("saving");
    QTest::addColumn<QStringList>("messages");
    const QStringList listing{VmWebDAV::GeneralProblemText(u"LS"_s, 1)};
    const QStringList size{VmWebDAV::GeneralProblemText(u"CPT"_s, 1), SaveToIDiskWindow::CopyFailedText()};
    const QList<std::tuple<const char*, const char*, QByteArray, QString, QStringList>> rows{
        {"ISO-8859-1", "ISO-8859-1", "Caf\xE9.tvr", u"Café.tvr"_s, {}},
        {"latin1", "latin1", "Caf\xE9.tvr", u"Café.tvr"_s, {}},
        {"US-ASCII", "US-ASCII", "Caf&#xE9;.tvr", u"Café.tvr"_s, {}},
        {"UTF8", "UTF8", "Caf\xC3\xA9.tvr", u"Café.tvr"_s, {}},
        {"windows-1252", "windows-1252", "Caf\xE9 \x80.tvr", u"Café €.tvr"_s, {}},
        {"US-ASCII holding a byte outside it", "US-ASCII", "Caf\xE9.tvr", QString(), listing},
        {"UTF-7", "UTF-7", "Cafe.tvr", QString(), size},
        {"EBCDIC", "IBM037", "Cafe.tvr", QString(), size},
    };
    for (const auto& [what, encoding, href, name, saveMessages] : rows) {
        QTest::addRow("%s, open", what)
            << QByteArray(encoding) << href << name << false << (name.isEmpty() ? listing : QStringList());
        QTest::addRow("%s, save", what) << QByteArray(encoding) << href << name << true << saveMessages;
    }
}

void TestWebDAVHostile::encodingsWhoseMarkupIsAscii() {
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, href);
    QFETCH(QString, name);
    QFETCH(bool, saving);
    QFETCH(QStringList, messages);
    const QByteArray document =
        VmTestSupport::SavedDocument(myFolder.filePath(u"fixture.tvr"_s), {u"https://opened.example/"_s});
    const qint64 size = UnsavedCollection(u"https://unsaved.example/"_s, myFolder.filePath(u"probe.tvr"_s));
    QVERIFY(size > 0);
    const QByteArray folder = VmScriptedDav::FolderPath();
    const QByteArray mine = VmScriptedDav::DocumentPath(u"Mine.tvr"_s);
    myServer.SetAnswer(
        "PROPFIND /alice/",
        VmScriptedHttpServer::Reply(207, Declared(VmScriptedDav::Multistatus({"/alice/"}), encoding)));
    myServer.SetAnswer(
        "PROPFIND " + folder,
        VmScriptedHttpServer::Reply(
            207,
            Declared(VmScriptedDav::Multistatus({folder, folder + "Plain.tvr", folder + href}), encoding)));
    myServer.SetAnswer(
        "PROPFIND " + mine,
        VmScriptedHttpServer::Reply(207, Declared(VmScriptedDav::Multistatus({mine}, size), encoding)));
    if (!name.isEmpty()) {
        myServer.SetAnswer("GET " + VmScriptedDav::DocumentPath(name),
                           VmScriptedHttpServer::Reply(200, document));
    }
    const QStringList listed{name, u"Plain.tvr"_s};
    if (saving) {
        auto* window = OpenWindow<SaveToIDiskWindow>();
        window->findChild<QLineEdit*>(u"SaveAsNameField"_s)->setText(u"Mine"_s);
        const qsizetype before = myServer.RequestLines().size();
        QTest::mouseClick(window->findChild<QPushButton*>(u"SaveButton"_s), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!window->IsOperationRunning(), 20000);
        QCOMPARE(myDialogs->Messages(), messages);
        // The document is replaced either way: only reading its size back can fail the save.
        const QStringList lines = myServer.RequestLines().mid(before);
        QVERIFY(std::any_of(lines.cbegin(), lines.cend(), [](const QString& line) {
            return line.startsWith(u"MOVE /alice/Vorl/.vorl-upload-"_s);
        }));
        QCOMPARE(myHost->myStore->IsDirty(), messages.contains(SaveToIDiskWindow::CopyFailedText()));
        QCOMPARE(VmDiskListing::Names(window), messages.isEmpty() ? listed : QStringList());
        QCOMPARE(window->Driver().GetState(), 0);
        return;
    }
    auto* window = OpenWindow<LoadFromIDiskWindow>();
    Connect(window);
    QCOMPARE(myDialogs->Messages(), messages);
    if (!messages.isEmpty()) {
        QCOMPARE(VmDiskListing::Count(window), 0);
        return;
    }
    QCOMPARE(VmDiskListing::Names(window), listed);
    VmDiskListing::ClickRow(window, 0);
    QTest::mouseClick(window->findChild<QPushButton*>(u"OpenButton"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window->IsOperationRunning(), 20000);
    QCOMPARE(myDialogs->Messages(), QStringList());
    QCOMPARE(myHost->myReplacements, 1);
    QVERIFY(myHost->myStore->GetUrlUsingURL(u"https://opened.example/"_s));
}

namespace {
// One response of a listing: the resource `href` with the properties given.
QByteArray Response(const QByteArray& href, const QByteArray& properties = QByteArray()) {
    return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop>" + properties +
           "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
}

QByteArray Answer(const QByteArray& responses) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:multistatus xmlns:D=\"DAV:\" xmlns:X=\"urn:x\">" +
           responses + "</D:multistatus>";
}
} // namespace

// A property's value may hold elements of the DAV: namespace (a lock's owner is an href, a foreign property
// may quote anything): a response's marks are its own href, its own resource type and its own size, never
// what stands inside its properties. So an empty response quoted in a property does not take the collection
// mark from the response that holds it, and the clean-up leaves that collection alone; an href quoted there
// is no entry of the folder, to list or to delete; a size quoted there is not the size of what the disk
// keeps. Of the uploads, only the stale one each listing gives goes.
void TestWebDAVHostile::marksBelongToTheResponseThatHoldsThem_data() {
    QTest::addColumn<QByteArray>("listing");
    QTest::addColumn<QByteArray>("check");   // the size check's answer, "SIZE" standing for the size sent
    QTest::addColumn<QStringList>("listed"); // empty: the save fails
    const QByteArray folder = VmScriptedDav::FolderPath();
    const QByteArray prefix = folder + VmWebDAVTools::UploadPrefix().toUtf8();
    const QByteArray collection = "<D:resourcetype><D:collection/></D:resourcetype>";
    const QByteArray plain =
        Response(folder, collection) + Response(prefix + "stale") + Response(folder + "Listed.tvr");
    const QByteArray stored =
        Answer(Response(folder + "Mine.tvr", "<D:getcontentlength>SIZE</D:getcontentlength>"));
    QTest::newRow("an empty response in a foreign property of a collection")
        << Answer(plain + Response(prefix + "folder", "<X:note><D:response/></X:note>" + collection))
        << stored << QStringList{u"Listed.tvr"_s};
    QTest::newRow("an empty response in a property of DAV: of a collection")
        << Answer(plain + Response(prefix + "folder",
                                   "<D:lockdiscovery><D:response/></D:lockdiscovery>" + collection))
        << stored << QStringList{u"Listed.tvr"_s};
    QTest::newRow("an upload's name as a lock's owner")
        << Answer(plain + Response(folder + "Locked.tvr", "<D:lockdiscovery><D:activelock><D:owner><D:href>" +
                                                              prefix +
                                                              "owner</D:href></D:owner></D:activelock>"
                                                              "</D:lockdiscovery>"))
        << stored << QStringList{u"Listed.tvr"_s, u"Locked.tvr"_s};
    QTest::newRow("a name in a foreign property")
        << Answer(plain + Response(folder + "Noted.tvr", "<X:note><D:href>Quoted.tvr</D:href></X:note>"))
        << stored << QStringList{u"Listed.tvr"_s, u"Noted.tvr"_s};
    QTest::newRow("a size in a foreign property, the disk keeping nothing")
        << Answer(plain)
        << Answer(Response(folder + "Mine.tvr",
                           "<X:note><D:getcontentlength>SIZE</D:getcontentlength></X:note>"
                           "<D:getcontentlength>0</D:getcontentlength>"))
        << QStringList();
}

void TestWebDAVHostile::marksBelongToTheResponseThatHoldsThem() {
    QFETCH(QByteArray, listing);
    QFETCH(QByteArray, check);
    QFETCH(QStringList, listed);
    const qint64 size = UnsavedCollection(u"https://unsaved.example/"_s, myFolder.filePath(u"probe.tvr"_s));
    QVERIFY(size > 0);
    const QByteArray folder = VmScriptedDav::FolderPath();
    myServer.SetAnswer("PROPFIND " + folder, VmScriptedHttpServer::Reply(207, listing));
    myServer.SetAnswer("PROPFIND " + VmScriptedDav::DocumentPath(u"Mine.tvr"_s),
                       VmScriptedHttpServer::Reply(207, check.replace("SIZE", QByteArray::number(size))));
    auto* window = OpenWindow<SaveToIDiskWindow>();
    window->findChild<QLineEdit*>(u"SaveAsNameField"_s)->setText(u"Mine"_s);
    const qsizetype before = myServer.RequestLines().size();
    QTest::mouseClick(window->findChild<QPushButton*>(u"SaveButton"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window->IsOperationRunning(), 20000);
    const qsizetype prefix = folder.size() + VmWebDAVTools::UploadPrefix().size();
    QStringList deleted;
    for (const QString& line : myServer.RequestLines().mid(before)) {
        if (line.startsWith(u"DELETE "_s)) {
            deleted.append(line.section(u' ', 1, 1).mid(prefix));
        }
    }
    if (listed.isEmpty()) {
        // The size the disk gives is 0: the save failed, and its upload went, moved over the document.
        QCOMPARE(myDialogs->Messages(), (QStringList{VmWebDAV::GeneralProblemText(u"CPT"_s, 1),
                                                     SaveToIDiskWindow::CopyFailedText()}));
        QVERIFY(myHost->myStore->IsDirty());
    } else {
        QCOMPARE(myDialogs->Messages(), QStringList());
        QVERIFY(!myHost->myStore->IsDirty());
        QCOMPARE(VmDiskListing::Names(window), listed);
    }
    QCOMPARE(deleted, QStringList{u"stale"_s});
}

VORL_TEST_MAIN(TestWebDAVHostile)
#include "TestWebDAVHostile.moc"
