#include "model/VmPreferences.h"
#include "netdisk/InternetTVRWindow.h"
#include "netdisk/VmInternetTVRHost.h"
#include "netdisk/VmPublicIndex.h"
#include "support/VmScriptedDialogs.h"
#include "support/VmScriptedHttpServer.h"
#include "support/VmTestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QProgressBar>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

const QString kNoData = u"Sorry, Vorl failed to find data in Internet."_s;

// The application side as the window sees it: the test's server, a real preference store, and a record
// of every collection document handed over (its bytes and where it lay).
class RecordingHost final : public VmInternetTVRHost {
public:
    QString server;
    VmPreferences preferences;
    QList<QByteArray> loadedBytes;
    QList<QFileInfo> loadedFiles;

    QString MakerServer() override { return server; }
    VmPreferences* GetPreferences() override { return &preferences; }
    bool LoadCollection(const QFileInfo& document) override {
        QFile file(document.absoluteFilePath());
        loadedBytes.append(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable"));
        loadedFiles.append(document);
        return true;
    }
};

QStringList Titles(const QListWidget* list) {
    QStringList titles;
    for (int row = 0; row < list->count(); ++row) {
        titles << list->item(row)->text();
    }
    return titles;
}

} // namespace

// The index of public collections (entries, signature, addresses) and the window that lists and loads them,
// against a scripted server on 127.0.0.1.
class TestPublicCollections : public QObject {
    Q_OBJECT
private:
    VmScriptedHttpServer myServer;
    RecordingHost myHost;
    VmInternetTVRHost* myPreviousHost = nullptr;

    QListWidget* List() { return InternetTVRWindow::Instance()->findChild<QListWidget*>(u"TVRListBox"_s); }

    // A fresh window whose first fetch has ended.
    InternetTVRWindow* OpenWindow() {
        if (InternetTVRWindow* old = InternetTVRWindow::Existing()) {
            delete old;
        }
        InternetTVRWindow* window = InternetTVRWindow::Instance();
        window->show();
        const qsizetype before = myServer.Requests().size();
        [&] {
            QTRY_VERIFY(myServer.Requests().size() > before);
        }();
        [&] {
            QTRY_VERIFY(!window->IsBusy());
        }();
        return window;
    }

    void DoubleClickRow(int row) {
        QListWidget* list = List();
        list->setCurrentRow(row);
        const QRect cell = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    }

private Q_SLOTS:
    void initTestCase() {
        myHost.server = myServer.BaseUrl();
        myPreviousHost = VmInternetTVRHost::Replace(&myHost);
    }

    void cleanupTestCase() {
        delete InternetTVRWindow::Existing();
        VmInternetTVRHost::Replace(myPreviousHost);
    }

    void entries_data() {
        QTest::addColumn<QByteArray>("index");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("urls");
        const QStringList two = {u"A"_s, u"B"_s};
        const QStringList twoUrls = {u"u1"_s, u"u2"_s};
        QTest::newRow("six lines") << QByteArray("A\nx\nu1\nB\ny\nu2") << two << twoUrls;
        QTest::newRow("seven lines") << QByteArray("A\nx\nu1\nB\ny\nu2\nC") << two << twoUrls;
        QTest::newRow("eight lines") << QByteArray("A\nx\nu1\nB\ny\nu2\nC\nz") << two << twoUrls;
        QTest::newRow("trailing line feed") << QByteArray("A\nx\nu1\nB\ny\nu2\n") << two << twoUrls;
        QTest::newRow("empty lines count") << QByteArray("\n\n\nB\ny\nu2") << QStringList{QString(), u"B"_s}
                                           << QStringList{QString(), u"u2"_s};
        QTest::newRow("carriage returns stay")
            << QByteArray("A\r\nx\r\nu1\r\n") << QStringList{u"A\r"_s} << QStringList{u"u1\r"_s};
        QTest::newRow("utf-8") << QByteArray("Caf\xc3\xa9\nx\nu1") << QStringList{u"Café"_s}
                               << QStringList{u"u1"_s};
        QTest::newRow("empty") << QByteArray() << QStringList() << QStringList();
    }

    void entries() {
        QFETCH(QByteArray, index);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, urls);
        QStringList parsedTitles;
        QStringList parsedUrls;
        for (const VmPublicIndex::Entry& entry : VmPublicIndex::Parse(index)) {
            parsedTitles << entry.title;
            parsedUrls << entry.url;
        }
        QCOMPARE(parsedTitles, titles);
        QCOMPARE(parsedUrls, urls);
    }

    void addressesAndSignature() {
        QCOMPARE(VmPublicIndex::FetchAddress(u"http://h/a.tvr\r"_s), u"http://h/a.tvr"_s);
        QCOMPARE(VmPublicIndex::FetchAddress(u"http://h/a.tvr\r\r"_s), u"http://h/a.tvr\r"_s);
        QCOMPARE(VmPublicIndex::IndexURL(u"http://h/"_s), u"http://h/Vorl/archive.txt"_s);
        // Python: base64.b64encode(hashlib.md5(b'A\nx\nhttp://h/a.tvr\n').digest())
        QCOMPARE(VmPublicIndex::Signature("A\nx\nhttp://h/a.tvr\n"), u"XtYpLiv+RBa3WFF3OHf3TQ=="_s);
    }

    void listsTheIndex() {
        VmScriptedDialogs dialogs;
        const QByteArray index = "First\r\nnot shown\r\n" + myServer.BaseUrl().toUtf8() +
                                 "/one.tvr\r\nSecond\r\nnot shown\r\n/two\r\nThird\nz\n/three\n";
        myServer.SetAnswer("/Vorl/archive.txt", VmScriptedHttpServer::Reply(200, index));
        InternetTVRWindow* window = OpenWindow();
        QCOMPARE(myServer.Requests().last().left(myServer.Requests().last().indexOf('\r')),
                 QByteArray("GET /Vorl/archive.txt HTTP/1.0"));
        QListWidget* list = List();
        QCOMPARE(Titles(list), (QStringList{u"First\r"_s, u"Second\r"_s, u"Third"_s}));
        QCOMPARE(list->item(0)->data(Qt::UserRole).toString(), myServer.BaseUrl() + u"/one.tvr\r"_s);
        QCOMPARE(list->item(2)->data(Qt::UserRole).toString(), u"/three"_s);
        // Even rows (the first among them) are striped.
        QCOMPARE(list->item(0)->background().color(), QColor(237, 243, 254));
        QCOMPARE(list->item(1)->background().style(), Qt::NoBrush);
        QCOMPARE(list->item(2)->background().color(), QColor(237, 243, 254));
        QCOMPARE(myHost.preferences.GetProperty(u"Tovrin_INetTVRSignature"_s).ToText(),
                 VmPublicIndex::Signature(index));
        QVERIFY(!window->findChild<QProgressBar*>(u"MainChasingArrows"_s)->isVisible());
        QVERIFY(dialogs.Shown().isEmpty());

        // Showing the open window again fetches nothing; Retry does.
        const qsizetype requests = myServer.Requests().size();
        InternetTVRWindow::Instance()->show();
        QTest::qWait(100);
        QCOMPARE(myServer.Requests().size(), requests);
        window->findChild<QToolButton*>(u"ReloadButton"_s)->click();
        QTRY_COMPARE(myServer.Requests().size(), requests + 1);
        QTRY_VERIFY(!window->IsBusy());
    }

    // While the index is on its way the window shows a busy bar that visibly moves, not a still square.
    void busyIndicatorMoves() {
        myServer.SetAnswer("/Vorl/archive.txt", VmScriptedHttpServer::Silent());
        delete InternetTVRWindow::Existing();
        InternetTVRWindow* window = InternetTVRWindow::Instance();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY(window->IsBusy());
        auto* bar = window->findChild<QProgressBar*>(u"MainChasingArrows"_s);
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->maximum(), 0);
        const double moved = VmTestSupport::ChangedShare(bar);
        QVERIFY2(moved > 0.05, qPrintable(QString::number(moved)));
        QVERIFY2(bar->width() >= 3 * bar->height(), "a bar, not a square");
        delete window;
    }

    void failedFetchKeepsRows_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("404 page") << 404 << QByteArray("A\nx\n/nothing\n");
        QTest::newRow("500 page") << 500 << QByteArray("A\nx\n/nothing\n");
        QTest::newRow("empty index") << 200 << QByteArray();
        QTest::newRow("oversized index") << 200 << QByteArray(VmPublicIndex::kMaximumIndexBytes + 1, 'a');
    }

    void failedFetchKeepsRows() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        const QByteArray good = "Kept\nx\n/kept\n";
        myServer.SetAnswer("/Vorl/archive.txt", VmScriptedHttpServer::Reply(200, good));
        InternetTVRWindow* window = OpenWindow();
        myServer.SetAnswer("/Vorl/archive.txt", VmScriptedHttpServer::Reply(status, body));
        VmScriptedDialogs dialogs;
        window->FillInternetURLCollection();
        QTRY_COMPARE(dialogs.Shown().size(), 1);
        QCOMPARE(dialogs.Shown().at(0).message, kNoData);
        QCOMPARE(Titles(List()), QStringList{u"Kept"_s});
        QCOMPARE(myHost.preferences.GetProperty(u"Tovrin_INetTVRSignature"_s).ToText(),
                 VmPublicIndex::Signature(good));
        QVERIFY(!window->IsBusy());
    }

    void refusedAtOnceSilentAfterTenSeconds() {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const QString refusing = u"http://127.0.0.1:"_s + QString::number(closed.serverPort());
        closed.close();
        VmScriptedDialogs dialogs;
        myHost.server = refusing;
        delete InternetTVRWindow::Existing();
        QElapsedTimer clock;
        clock.start();
        InternetTVRWindow::Instance()->show();
        QTRY_COMPARE(dialogs.Shown().size(), 1);
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(dialogs.Shown().at(0).message, kNoData);

        myHost.server = myServer.BaseUrl();
        myServer.SetAnswer("/Vorl/archive.txt", VmScriptedHttpServer::Silent());
        clock.restart();
        InternetTVRWindow::Instance()->FillInternetURLCollection();
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.Shown().size(), 2, 15000);
        QVERIFY2(clock.elapsed() >= 9500 && clock.elapsed() < 13000,
                 qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(dialogs.Shown().at(1).message, kNoData);
    }

    void loadsTheChosenCollection() {
        const QByteArray document = "PK\x03\x04 a collection document";
        myServer.SetAnswer("/Vorl/archive.txt", VmScriptedHttpServer::Reply(
                                                    200, "One\r\nx\r\n" + myServer.BaseUrl().toUtf8() +
                                                             "/c/one.tvr\r\nTwo\r\nx\r\n" +
                                                             myServer.BaseUrl().toUtf8() + "/c/two.tvr\r\n"));
        myServer.SetAnswer("/c/two.tvr", VmScriptedHttpServer::Reply(200, document));
        OpenWindow();
        VmScriptedDialogs dialogs;
        myHost.loadedBytes.clear();
        myHost.loadedFiles.clear();
        DoubleClickRow(1);
        QTRY_COMPARE(myHost.loadedBytes.size(), 1);
        // Asked for without the carriage return of the line end.
        QVERIFY(myServer.Requests().last().startsWith("GET /c/two.tvr HTTP/1.0\r\n"));
        QCOMPARE(myHost.loadedBytes.at(0), document);
        const QFileInfo file = myHost.loadedFiles.at(0);
        QCOMPARE(file.fileName(), u"internetTVR.tvr"_s);
        QCOMPARE(QFileInfo(file.absolutePath()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
                 QFileDevice::Permissions());
        QTRY_VERIFY(!QFileInfo::exists(file.absolutePath()));
        QVERIFY(dialogs.Shown().isEmpty());
        QVERIFY(!InternetTVRWindow::Instance()->IsBusy());
    }

    void failedLoadHandsNothingOver_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("404") << QByteArray("/c/gone.tvr") << 404 << QByteArray("PK not here");
        QTest::newRow("empty") << QByteArray("/c/empty.tvr") << 200 << QByteArray();
    }

    void failedLoadHandsNothingOver() {
        QFETCH(QByteArray, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        myServer.SetAnswer("/Vorl/archive.txt",
                           VmScriptedHttpServer::Reply(200, "One\nx\n" + myServer.BaseUrl().toUtf8() + path));
        myServer.SetAnswer(path, VmScriptedHttpServer::Reply(status, body));
        OpenWindow();
        VmScriptedDialogs dialogs;
        myHost.loadedBytes.clear();
        DoubleClickRow(0);
        QTRY_COMPARE(dialogs.Shown().size(), 1);
        QCOMPARE(dialogs.Shown().at(0).message, kNoData);
        QVERIFY(myHost.loadedBytes.isEmpty());
    }

    void doubleClickWithoutSelectionDoesNothing() {
        myServer.SetAnswer("/Vorl/archive.txt", VmScriptedHttpServer::Reply(200, "One\nx\n/c/one.tvr\n"));
        InternetTVRWindow* window = OpenWindow();
        List()->clearSelection();
        const qsizetype requests = myServer.Requests().size();
        window->RetrieveInternetTVR();
        QVERIFY(!window->IsBusy());
        QTest::qWait(100);
        QCOMPARE(myServer.Requests().size(), requests);
    }
};

QTEST_MAIN(TestPublicCollections)
#include "TestPublicCollections.moc"
