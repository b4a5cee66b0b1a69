#include "VmDiskServerFixture.h"
#include "netdisk/LoadFromIDiskWindow.h"
#include "netdisk/SaveToIDiskWindow.h"
#include "netdisk/VmWebDAVTools.h"
#include "support/VmSanitizerBuild.h"
#include "support/VmScopedLimits.h"
#include "support/VmScriptedDav.h"
#include "support/VmScriptedDialogs.h"
#include "support/VmStallWatch.h"
#include "support/VmTestPrograms.h"
#include "support/VmTestSupport.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

// The network disk against servers that do not behave: one that trickles, one that says it stored an upload
// and keeps nothing, one that never answers, one that sends more than any collection, one whose small answer
// declares an entity and refers to it a hundred thousand times or gives one element a hundred thousand
// attributes, one whose listing places hidden uploads outside the folder it lists. Each failure ends the
// operation with its message, loses nothing and leaves nothing stuck. A scripted server on 127.0.0.1 plays
// the disk; the slow-transfer span is shortened to 2 seconds so the tests need not wait a minute.
class TestWebDAVHostile : public QObject, private VmDiskServerFixture {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void slowDownloads_data();
    void slowDownloads();
    void tricklingUploadAnswerFails();
    void uploadTheDiskDoesNotKeep_data();
    void uploadTheDiskDoesNotKeep();
    void serverThatDoesNotAnswer_data();
    void serverThatDoesNotAnswer();
    void downloadLargerThanAnyCollection();
    void hostileAnswersAreRefusedAtOnce_data();
    void hostileAnswersAreRefusedAtOnce();
    void ordinaryListingOfTenThousandIsReadWhole();
    void onlyHiddenUploadsInTheFolderAreRemoved();

private:
    VmScriptedHttpServer myServer;
    QTemporaryDir myFolder;
};

void TestWebDAVHostile::initTestCase() {
    VmWebDAVTools::SetSlowSeconds(2);
}

void TestWebDAVHostile::cleanupTestCase() {
    VmWebDAVTools::SetSlowSeconds(VmWebDAVTools::kSlowSeconds);
}

void TestWebDAVHostile::init() {
    VmScriptedDav::Serve(myServer, {u"Slow.tvr"_s});
    SetUpDisk(VmScriptedDav::AddressPattern(myServer), VmScriptedDav::Account(), u"secret"_s);
}

void TestWebDAVHostile::cleanup() {
    TearDownDisk();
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

// An upload the server takes at once but answers a byte a second is given up too; the collection, saved
// without a document, stays unsaved.
void TestWebDAVHostile::tricklingUploadAnswerFails() {
    myServer.SetAnswer("PUT *", VmScriptedHttpServer::Drip(QByteArray(100, 'x'), 1, 1000));
    myHost->myStore->AppendUrl(u"https://unsaved.example/"_s);
    auto* window = OpenWindow<SaveToIDiskWindow>();
    window->findChild<QLineEdit*>(u"SaveAsNameField"_s)->setText(u"Mine"_s);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(window->findChild<QPushButton*>(u"SaveButton"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window->IsOperationRunning(), 20000);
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
    myHost->myStore->AppendUrl(u"https://unsaved.example/"_s);
    // The size of the document the save writes: the same collection written the same way.
    const QString probe = myFolder.filePath(u"probe.tvr"_s);
    QVERIFY(myHost->myStore->SaveToFile(QFileInfo(probe), false));
    const qint64 size = QFileInfo(probe).size();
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

// A mount that gets no answer says so, in one box, keeping its code; nothing stays mounted.
void TestWebDAVHostile::serverThatDoesNotAnswer_data() {
    QTest::addColumn<bool>("listening");
    QTest::newRow("silent server") << true;
    QTest::newRow("no server at the address") << false;
}

void TestWebDAVHostile::serverThatDoesNotAnswer() {
    QFETCH(bool, listening);
    if (listening) {
        myServer.SetAnswer("PROPFIND /alice/", VmScriptedHttpServer::Silent());
    } else {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        mySettings->SetText(QString::fromLatin1(VmWebDAV::kMacNewsDiskURLKey),
                            u"http://127.0.0.1:%1/{account}/"_s.arg(closed.serverPort()));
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
    auto* window = OpenWindow<LoadFromIDiskWindow>();
    {
        const VmScopedBudget budget(
            [&](VmDocumentBudget& lowered) { lowered.maxDownloadBytes = document.size() - 1; });
        OpenFirstRow(window);
        QTRY_VERIFY_WITH_TIMEOUT(!window->IsOperationRunning(), 20000);
    }
    // Told as the document's size, not as a problem of the system to try again.
    QCOMPARE(
        myDialogs->Messages(),
        QStringList{
            u"This collection is too large to be opened from the network: Vorl takes collection "_s
            u"documents of at most "_s +
            QLocale::system().formattedDataSize(document.size() - 1, 0, QLocale::DataSizeTraditionalFormat) +
            u" from there."_s});
    QCOMPARE(myHost->myReplacements, 0);
    // Within the bound the same document opens.
    QTest::mouseClick(window->findChild<QPushButton*>(u"OpenButton"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window->IsOperationRunning(), 20000);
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

// An answer of 1.3 MB whose one element carries 100,000 attributes, each of which the reader would compare
// with every one before it.
QByteArray AttributesAnswer() {
    QByteArray attributes;
    for (int i = 0; i < 100'000; ++i) {
        attributes += " a" + QByteArray::number(i) + "=\"\"";
    }
    return OneResponse(QByteArray(), attributes, "a.tvr");
}
} // namespace

// Such an answer to any PROPFIND of a save (the folder's listing, read for the hidden uploads to remove and
// again for the list after the save; the size check of the upload) is a bad answer, refused at once: the save
// goes, or fails as a bad answer fails, and the window answers throughout. Read, the entity's answer would
// hold the window for some twenty seconds and more than 2 GB for each reading, the attributes' for minutes.
void TestWebDAVHostile::hostileAnswersAreRefusedAtOnce_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QStringList>("messages");
    const QList<std::pair<const char*, QByteArray>> answers{
        {"an entity referred to 100,000 times", EntityAnswer()}, {"100,000 attributes", AttributesAnswer()}};
    for (const auto& [what, answer] : answers) {
        QTest::addRow("%s, the folder's listing", what)
            << answer << ("PROPFIND " + VmScriptedDav::FolderPath())
            << QStringList{VmWebDAV::GeneralProblemText(u"LS"_s, 1)};
        QTest::addRow("%s, the size check", what)
            << answer << ("PROPFIND " + VmScriptedDav::DocumentPath(u"Mine.tvr"_s))
            << QStringList{VmWebDAV::GeneralProblemText(u"CPT"_s, 1), SaveToIDiskWindow::CopyFailedText()};
    }
}

void TestWebDAVHostile::hostileAnswersAreRefusedAtOnce() {
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, request);
    QFETCH(QStringList, messages);
    myHost->myStore->AppendUrl(u"https://unsaved.example/"_s);
    const QString probe = myFolder.filePath(u"probe.tvr"_s);
    QVERIFY(myHost->myStore->SaveToFile(QFileInfo(probe), false));
    myServer.SetAnswer("PROPFIND " + VmScriptedDav::DocumentPath(u"Mine.tvr"_s),
                       VmScriptedDav::Stored(u"Mine.tvr"_s, QFileInfo(probe).size()));
    myServer.SetAnswer(request, VmScriptedHttpServer::Reply(207, answer));
    auto* window = OpenWindow<SaveToIDiskWindow>();
    window->findChild<QLineEdit*>(u"SaveAsNameField"_s)->setText(u"Mine"_s);
    const qsizetype before = myServer.RequestLines().size();
    const bool peakReset = VmTestSupport::ResetPeakMemory();
    const double held = VmTestSupport::PeakMemoryMiB();
    const VmStallWatch stalls;
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(window->findChild<QPushButton*>(u"SaveButton"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window->IsOperationRunning(), 20000);
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(stalls.LongestCpu() < 1000, qPrintable(QString::number(stalls.LongestCpu())));
    if (peakReset) {
        const double grown = VmTestSupport::PeakMemoryMiB() - held;
        QVERIFY2(grown < (VmTestSupport::kSanitized ? 400 : 200), qPrintable(QString::number(grown)));
    }
    const QStringList lines = myServer.RequestLines().mid(before);
    QVERIFY(lines.contains(QString::fromLatin1(request + " HTTP/1.0")));
    QCOMPARE(myDialogs->Messages(), messages);
    // Saved unless the size of what the disk holds could not be read.
    QCOMPARE(myHost->myStore->IsDirty(), messages.size() > 1);
    QVERIFY(std::any_of(lines.cbegin(), lines.cend(), [](const QString& line) {
        return line.startsWith(u"MOVE /alice/Vorl/.vorl-upload-"_s);
    }));
    QCOMPARE(window->Driver().GetState(), 0);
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
    auto* list = window->findChild<QTreeWidget*>(u"IDiskListBox"_s);
    QCOMPARE(list->topLevelItemCount(), names.size());
    QCOMPARE(list->topLevelItem(0)->text(0), names.constFirst());
    QCOMPARE(list->topLevelItem(9'999)->text(0), names.constLast());
}

// The hidden uploads this program left in the folder go before the next upload there; what the listing places
// anywhere else (the parent folder, a subfolder, another host, port or scheme, no address on the disk at all)
// is no entry of the folder, and nothing of the same name is removed from it.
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
        // Another program's, in the folder.
        folder + ".vorl-upload-000000000000-other",
        folder + "Listed.tvr",
        "/alice/Elsewhere.tvr",
    };
    myServer.SetAnswer("PROPFIND " + folder,
                       VmScriptedHttpServer::Reply(207, VmScriptedDav::Multistatus(hrefs)));
    myHost->myStore->AppendUrl(u"https://unsaved.example/"_s);
    const QString probe = myFolder.filePath(u"probe.tvr"_s);
    QVERIFY(myHost->myStore->SaveToFile(QFileInfo(probe), false));
    myServer.SetAnswer("PROPFIND " + VmScriptedDav::DocumentPath(u"Mine.tvr"_s),
                       VmScriptedDav::Stored(u"Mine.tvr"_s, QFileInfo(probe).size()));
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
    auto* list = window->findChild<QTreeWidget*>(u"IDiskListBox"_s);
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(list->topLevelItem(0)->text(0), u"Listed.tvr"_s);
}

VORL_TEST_MAIN(TestWebDAVHostile)
#include "TestWebDAVHostile.moc"
