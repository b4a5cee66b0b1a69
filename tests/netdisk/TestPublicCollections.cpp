/*
 * Tests the public-collection index parser and the window that lists and loads collections, all
 * against a scripted HTTP server on the local machine. A RecordingHost replaces the application
 * host for the whole test case. The window reads the server address and preferences from it and
 * hands each loaded collection to it, and the host records the links' addresses. Each test scripts
 * the server's answers for the index path and any collection paths, opens or reuses the window,
 * then checks the listed rows, the stored signature, the dialogs shown and what reached the host.
 * The server and host are shared, so each test sets the answers it relies on, and tests that move
 * the host's server address put it back.
 */
#include "model/VmPreferences.h"
#include "model/VmUrlManager.h"
#include "netdisk/InternetTVRWindow.h"
#include "netdisk/VmInternetTVRHost.h"
#include "netdisk/VmPublicIndex.h"
#include "support/VmScriptedDialogs.h"
#include "support/VmScriptedHttpServer.h"
#include "support/VmStallWatch.h"
#include "support/VmTestPrograms.h"
#include "support/VmTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The exact text the tests expect when an index fetch fails, and when a download fails without
// being refused as a document.
const QString kNoData = u"Sorry, Vorl failed to find data in Internet."_s;

// The application side as the window sees it: the test's server, a real preference store, and a record
// of every collection handed over (its links' addresses).
class RecordingHost final : public VmInternetTVRHost {
public:
    // The base address the window fetches from. initTestCase sets it to the scripted server, and
    // two tests point it elsewhere for a while.
    QString server;
    // A real preference store; the tests read the index signature back from it under the key
    // Tovrin_INetTVRSignature.
    VmPreferences preferences;
    // One entry per collection handed over, in order; tests clear it before a load and check its
    // size to tell whether anything reached the host.
    QList<QStringList> loaded;

    QString MakerServer() override { return server; }
    VmPreferences* GetPreferences() override { return &preferences; }
    // Takes ownership of the store and records property "1" of each link, which the tests compare
    // with the collection's addresses. It reports success every time, so any failure a test sees
    // comes from the window.
    bool LoadCollection(std::unique_ptr<VmUrlManager> store) override {
        QStringList addresses;
        for (int i = 0; i <= store->GetNrOfURLs(); ++i) {
            addresses << store->GetUrlUsingIndex(i)->GetProperty(u"1"_s);
        }
        loaded.append(addresses);
        return true;
    }
};

// The row texts from top to bottom, compared with expected title lists.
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
    // Answers each path as scripted and keeps every raw request; tests count and inspect these to
    // see what the window asked for.
    VmScriptedHttpServer myServer;
    RecordingHost myHost;
    // The host installed before the test case, put back in cleanupTestCase.
    VmInternetTVRHost* myPreviousHost = nullptr;

    // Goes through Instance(), so it finds the list of whichever window that returns, including a
    // budgeted one made in OpenWindow.
    QListWidget* List() { return InternetTVRWindow::Instance()->findChild<QListWidget*>(u"TVRListBox"_s); }

    // A fresh window whose first fetch has ended: the program's, or one that takes documents within the
    // budget given.
    InternetTVRWindow* OpenWindow(const std::optional<VmDocumentBudget>& budget = std::nullopt) {
        // Deleting the earlier window makes the next one start with a fresh first fetch instead of
        // reusing old rows and a finished state.
        if (InternetTVRWindow* old = InternetTVRWindow::Existing()) {
            delete old;
        }
        // Made first, a window of the test's own is the one window the program's commands show.
        InternetTVRWindow* window = budget ? new InternetTVRWindow(*budget) : InternetTVRWindow::Instance();
        window->show();
        // Counting requests before showing lets the wait below tell this window's fetch from
        // earlier ones.
        const qsizetype before = myServer.Requests().size();
        // QTRY_ macros return from the enclosing function on failure, and this function returns a
        // pointer, so each wait sits in a void lambda; on failure the test is marked failed but
        // OpenWindow still returns the window.
        [&] {
            QTRY_VERIFY(myServer.Requests().size() > before);
        }();
        // The first wait only proves a request went out; this one waits until the fetch has ended,
        // with rows filled or a dialog shown.
        [&] {
            QTRY_VERIFY(!window->IsBusy());
        }();
        return window;
    }

    // Selects the row, then sends a single click followed by a double click at the cell's centre
    // on the viewport, where the list takes mouse input.
    void DoubleClickRow(int row) {
        QListWidget* list = List();
        list->setCurrentRow(row);
        const QRect cell = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    }

private Q_SLOTS:
    // Points the host at the scripted server and installs it before any window exists, so every
    // window in the test case uses it.
    void initTestCase() {
        myHost.server = myServer.BaseUrl();
        myPreviousHost = VmInternetTVRHost::Replace(&myHost);
    }

    // Deletes the window while the test's host is still installed, then restores the earlier host.
    void cleanupTestCase() {
        delete InternetTVRWindow::Existing();
        VmInternetTVRHost::Replace(myPreviousHost);
    }

    // An index is read three lines to an entry: title, a line not shown, address. Six lines give
    // two entries. A seventh or eighth line that does not complete a triple adds nothing, and
    // neither does a trailing line feed. Bytes are decoded as UTF-8.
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
        // "\n\n\n" is three empty lines, which make one complete entry with an empty title and
        // address, followed by B.
        QTest::newRow("empty lines count") << QByteArray("\n\n\nB\ny\nu2") << QStringList{QString(), u"B"_s}
                                           << QStringList{QString(), u"u2"_s};
        // Only "\n" splits lines, so "A\r\nx\r\nu1\r\n" yields the title "A\r" and the address
        // "u1\r".
        QTest::newRow("carriage returns stay")
            << QByteArray("A\r\nx\r\nu1\r\n") << QStringList{u"A\r"_s} << QStringList{u"u1\r"_s};
        QTest::newRow("utf-8") << QByteArray("Caf\xc3\xa9\nx\nu1") << QStringList{u"Café"_s}
                               << QStringList{u"u1"_s};
        QTest::newRow("empty") << QByteArray() << QStringList() << QStringList();
    }

    // Runs the parser alone, with no network or window, and compares titles and addresses in
    // order.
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

    // FetchAddress drops exactly one trailing carriage return, so "...tvr\r\r" keeps one. IndexURL
    // appends the index path to a base that ends in a slash.
    void addressesAndSignature() {
        QCOMPARE(VmPublicIndex::FetchAddress(u"http://h/a.tvr\r"_s), u"http://h/a.tvr"_s);
        QCOMPARE(VmPublicIndex::FetchAddress(u"http://h/a.tvr\r\r"_s), u"http://h/a.tvr\r"_s);
        QCOMPARE(VmPublicIndex::IndexURL(u"http://h/"_s), u"http://h/Vorl/archive.txt"_s);
        // Python: base64.b64encode(hashlib.md5(b'A\nx\nhttp://h/a.tvr\n').digest())
        QCOMPARE(VmPublicIndex::Signature("A\nx\nhttp://h/a.tvr\n"), u"XtYpLiv+RBa3WFF3OHf3TQ=="_s);
    }

    void listsTheIndex() {
        VmScriptedDialogs dialogs;
        const QByteArray base = myServer.BaseUrl().toUtf8();
        // The first two entries end in "\r\n" and the third in "\n", so the first two titles keep
        // "\r" and the third has none.
        const QByteArray index = "First\r\nnot shown\r\n" + base + "/one.tvr\r\nSecond\r\nnot shown\r\n" +
                                 base + "/two\r\nThird\nz\nhttps://example.org/three\n";
        myServer.SetAnswer("/Vorl/archive.txt", VmScriptedHttpServer::Reply(200, index));
        InternetTVRWindow* window = OpenWindow();
        // Only the request line, cut at its first carriage return, is compared, so headers do not
        // matter; the window asks with HTTP/1.0.
        QCOMPARE(myServer.Requests().last().left(myServer.Requests().last().indexOf('\r')),
                 QByteArray("GET /Vorl/archive.txt HTTP/1.0"));
        QListWidget* list = List();
        QCOMPARE(Titles(list), (QStringList{u"First\r"_s, u"Second\r"_s, u"Third"_s}));
        // The row keeps its address with the "\r" in Qt::UserRole; it is only stripped when the
        // collection is fetched, as the loading test shows.
        QCOMPARE(list->item(0)->data(Qt::UserRole).toString(), myServer.BaseUrl() + u"/one.tvr\r"_s);
        QCOMPARE(list->item(2)->data(Qt::UserRole).toString(), u"https://example.org/three"_s);
        // Even rows (the first among them) are striped.
        QCOMPARE(list->item(0)->background().color(), QColor(237, 243, 254));
        QCOMPARE(list->item(1)->background().style(), Qt::NoBrush);
        QCOMPARE(list->item(2)->background().color(), QColor(237, 243, 254));
        // A successful fetch stores the Signature of the whole body as received, including lines
        // the list does not show.
        QCOMPARE(myHost.preferences.GetProperty(u"Tovrin_INetTVRSignature"_s).ToText(),
                 VmPublicIndex::Signature(index));
        // The busy bar is hidden once the fetch has ended.
        QVERIFY(!window->findChild<QProgressBar*>(u"MainChasingArrows"_s)->isVisible());
        QVERIFY(dialogs.Shown().isEmpty());

        // Showing the open window again fetches nothing; Retry does.
        const qsizetype requests = myServer.Requests().size();
        // Instance() returns the same open window, and showing it again must not start another
        // fetch.
        InternetTVRWindow::Instance()->show();
        // A fixed wait, because nothing should happen; it gives a stray request 100 ms to arrive
        // before the count is checked.
        QTest::qWait(100);
        QCOMPARE(myServer.Requests().size(), requests);
        window->findChild<QToolButton*>(u"ReloadButton"_s)->click();
        QTRY_COMPARE(myServer.Requests().size(), requests + 1);
        QTRY_VERIFY(!window->IsBusy());
    }

    // While the index is on its way the window shows a busy bar that visibly moves, not a still square.
    void busyIndicatorMoves() {
        // A silent answer never comes, so the fetch stays in progress for the checks below.
        myServer.SetAnswer("/Vorl/archive.txt", VmScriptedHttpServer::Silent());
        delete InternetTVRWindow::Existing();
        InternetTVRWindow* window = InternetTVRWindow::Instance();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY(window->IsBusy());
        auto* bar = window->findChild<QProgressBar*>(u"MainChasingArrows"_s);
        QVERIFY(bar->isVisible());
        // A QProgressBar whose maximum is 0 runs in busy mode, with no percentage.
        QCOMPARE(bar->maximum(), 0);
        const double moved = VmTestSupport::ChangedShare(bar);
        // The share reported by ChangedShare must be above 0.05 for the bar to count as moving;
        // the value is printed on failure.
        QVERIFY2(moved > 0.05, qPrintable(QString::number(moved)));
        QVERIFY2(bar->width() >= 3 * bar->height(), "a bar, not a square");
        // Deleting the window while the fetch is still pending ends the test without waiting on
        // the silent server.
        delete window;
    }

    // Each row is an answer that must count as a failure. These are an error status even with a
    // valid body, an empty body, and a body one byte over kMaximumIndexBytes. The rest are an HTML
    // page, only unusable addresses, or too few lines for one entry.
    void failedFetchKeepsRows_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("404 page") << 404 << QByteArray("A\nx\nhttp://127.0.0.1/nothing\n");
        QTest::newRow("500 page") << 500 << QByteArray("A\nx\nhttp://127.0.0.1/nothing\n");
        QTest::newRow("empty index") << 200 << QByteArray();
        QTest::newRow("oversized index") << 200 << QByteArray(VmPublicIndex::kMaximumIndexBytes + 1, 'a');
        // Answers that are no index: a portal's page in its place, no entry the program can use.
        QTest::newRow("portal page") << 200
                                     << QByteArray("<!DOCTYPE html>\n<html>\n<head>\n<title>Sign in</title>\n"
                                                   "</head>\n<body>\n</body>\n</html>\n");
        QTest::newRow("relative address") << 200 << QByteArray("A\nx\n/a.tvr\n");
        // The first address is not http or https, and the second holds a byte that is not valid
        // UTF-8, so neither entry is usable.
        QTest::newRow("no usable address")
            << 200 << QByteArray("A\nx\njavascript:1\nB\ny\nhttp://127.0.0.1/caf\xe9.tvr\n");
        // A single line makes no title, hidden line and address triple, so there is no entry.
        QTest::newRow("no entry") << 200 << QByteArray("http://127.0.0.1/a.tvr\n");
    }

    // First fills the list from a good index, so the test can see that a failed fetch leaves those
    // rows and their signature in place.
    void failedFetchKeepsRows() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        const QByteArray good = "Kept\nx\nhttp://127.0.0.1/kept\n";
        myServer.SetAnswer("/Vorl/archive.txt", VmScriptedHttpServer::Reply(200, good));
        InternetTVRWindow* window = OpenWindow();
        myServer.SetAnswer("/Vorl/archive.txt", VmScriptedHttpServer::Reply(status, body));
        // Dialogs are scripted only after the first fetch, so the count holds just the failure's
        // dialog.
        VmScriptedDialogs dialogs;
        // Fetches again on the same window instead of reopening it, so the earlier rows stay to be
        // checked.
        window->FillInternetURLCollection();
        QTRY_COMPARE(dialogs.Shown().size(), 1);
        QCOMPARE(dialogs.Shown().at(0).message, kNoData);
        QCOMPARE(Titles(List()), QStringList{u"Kept"_s});
        QCOMPARE(myHost.preferences.GetProperty(u"Tovrin_INetTVRSignature"_s).ToText(),
                 VmPublicIndex::Signature(good));
        QVERIFY(!window->IsBusy());
    }

    // An entry the program cannot use takes no other with it: the rest are listed in their order, a title
    // in another encoding shows what could be read of it, and the index counts as seen.
    void keepsTheUsableEntries_data() {
        QTest::addColumn<QByteArray>("index");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("urls");
        const QByteArray b = "B\ny\nhttp://127.0.0.1/b.tvr\n";
        QTest::newRow("other kinds of address")
            << QByteArray("A\nx\njavascript:1\n" + b + "C\nz\nftp://127.0.0.1/c.tvr\nD\nw\nhttps://h/d\n")
            << QStringList{u"B"_s, u"D"_s} << QStringList{u"http://127.0.0.1/b.tvr"_s, u"https://h/d"_s};
        QTest::newRow("a relative address") << QByteArray("A\nx\n/a.tvr\n" + b) << QStringList{u"B"_s}
                                            << QStringList{u"http://127.0.0.1/b.tvr"_s};
        QTest::newRow("a title not in UTF-8")
            << QByteArray("Caf\xe9\nx\nhttp://127.0.0.1/a.tvr\n" + b) << QStringList{u"Caf\uFFFD"_s, u"B"_s}
            << QStringList{u"http://127.0.0.1/a.tvr"_s, u"http://127.0.0.1/b.tvr"_s};
        // The unusable address comes after b and ends in "\r\n", so the entry is dropped whatever
        // its line ending.
        QTest::newRow("an address not in UTF-8")
            << QByteArray(b + "A\nx\nhttp://127.0.0.1/caf\xe9.tvr\r\n") << QStringList{u"B"_s}
            << QStringList{u"http://127.0.0.1/b.tvr"_s};
    }

    // Beyond rows and addresses, no dialog may appear, and the signature covers the whole body,
    // unusable entries included.
    void keepsTheUsableEntries() {
        QFETCH(QByteArray, index);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, urls);
        myServer.SetAnswer("/Vorl/archive.txt", VmScriptedHttpServer::Reply(200, index));
        VmScriptedDialogs dialogs;
        OpenWindow();
        QCOMPARE(Titles(List()), titles);
        QStringList listed;
        for (int row = 0; row < List()->count(); ++row) {
            listed << List()->item(row)->data(Qt::UserRole).toString();
        }
        QCOMPARE(listed, urls);
        QVERIFY(dialogs.Shown().isEmpty());
        QCOMPARE(myHost.preferences.GetProperty(u"Tovrin_INetTVRSignature"_s).ToText(),
                 VmPublicIndex::Signature(index));
    }

    // Reserving a port and then closing the listener gives an address where connections are
    // refused at once, and that failure must be reported within 3 seconds. A server that accepts
    // but never answers must be reported after about 10 seconds, allowed between 9.5 and 13.
    void refusedAtOnceSilentAfterTenSeconds() {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const QString refusing = u"http://127.0.0.1:"_s + QString::number(closed.serverPort());
        closed.close();
        VmScriptedDialogs dialogs;
        // Set before Instance() so the new window's first fetch goes to the refusing port.
        myHost.server = refusing;
        delete InternetTVRWindow::Existing();
        QElapsedTimer clock;
        clock.start();
        InternetTVRWindow::Instance()->show();
        QTRY_COMPARE(dialogs.Shown().size(), 1);
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(dialogs.Shown().at(0).message, kNoData);

        // The address is restored first so the second fetch reaches the scripted server, which
        // this time never answers.
        myHost.server = myServer.BaseUrl();
        myServer.SetAnswer("/Vorl/archive.txt", VmScriptedHttpServer::Silent());
        clock.restart();
        InternetTVRWindow::Instance()->FillInternetURLCollection();
        // QTRY's default timeout is shorter than the 10-second limit, so 15 seconds are allowed
        // here.
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.Shown().size(), 2, 15000);
        QVERIFY2(clock.elapsed() >= 9500 && clock.elapsed() < 13000,
                 qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(dialogs.Shown().at(1).message, kNoData);
    }

    // Of the two listed collections, the second is served dripped. The test checks its private
    // download folder, the request line, the links handed to the host, and that the folder is
    // removed afterwards.
    void loadsTheChosenCollection() {
        QTemporaryDir fixtures;
        const QByteArray document = VmTestSupport::SavedDocument(
            fixtures.filePath(u"two.tvr"_s), {u"http://a.example/"_s, u"http://b.example/"_s});
        myServer.SetAnswer("/Vorl/archive.txt", VmScriptedHttpServer::Reply(
                                                    200, "One\r\nx\r\n" + myServer.BaseUrl().toUtf8() +
                                                             "/c/one.tvr\r\nTwo\r\nx\r\n" +
                                                             myServer.BaseUrl().toUtf8() + "/c/two.tvr\r\n"));
        // Dripped, so the download can be seen where it lies.
        myServer.SetAnswer("/c/two.tvr", VmScriptedHttpServer::Drip(document, 64, 20));
        OpenWindow();
        // Temporary files go into a folder the test can look into.
        QTemporaryDir temporary;
        // On Unix, QDir::tempPath reads TMPDIR, so setting it moves the window's temporary files
        // into this folder; the old value is saved to restore after the load.
        const QByteArray previousTemporary = qgetenv("TMPDIR");
        qputenv("TMPDIR", temporary.path().toUtf8());
        VmScriptedDialogs dialogs;
        myHost.loaded.clear();
        DoubleClickRow(1);
        QDir folder(temporary.path());
        // Exactly one new folder appears under the temporary directory while the download runs.
        QTRY_COMPARE(folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
        const QString downloadFolder =
            folder.filePath(folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot).at(0));
        // A private folder of its own, holding the download as "internetTVR.tvr".
        QCOMPARE(QFileInfo(downloadFolder).permissions() & (QFile::ReadOther | QFile::ReadGroup),
                 QFileDevice::Permissions());
        QTRY_VERIFY(QFileInfo::exists(downloadFolder + u"/internetTVR.tvr"_s));
        QTRY_COMPARE(myHost.loaded.size(), 1);
        qputenv("TMPDIR", previousTemporary);
        // Asked for without the carriage return of the line end.
        QVERIFY(myServer.Requests().last().startsWith("GET /c/two.tvr HTTP/1.0\r\n"));
        // The host receives the saved document's links in their order, which shows the downloaded
        // bytes were loaded whole.
        QCOMPARE(myHost.loaded.at(0), (QStringList{u"http://a.example/"_s, u"http://b.example/"_s}));
        // The folder is removed after the load, so the test waits for it to disappear.
        QTRY_VERIFY(!QFileInfo::exists(downloadFolder));
        QVERIFY(dialogs.Shown().isEmpty());
        QVERIFY(!InternetTVRWindow::Instance()->IsBusy());
    }

    // Each row gives a collection path, the status and body served there, and the exact message
    // expected. An error status or an empty body gives the no-data message. An HTML page or a
    // damaged container gives the not-a-collection message.
    void failedLoadHandsNothingOver_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("404") << QByteArray("/c/gone.tvr") << 404 << QByteArray("PK not here") << kNoData;
        QTest::newRow("empty") << QByteArray("/c/empty.tvr") << 200 << QByteArray() << kNoData;
        // A page where a collection should be is told as what it is, not as a problem of the user's disk.
        QTest::newRow("not a collection")
            << QByteArray("/c/page.tvr") << 200 << QByteArray("<html><body>Welcome</body></html>")
            << u"This is not a Vorl collection."_s;
        QTest::newRow("damaged container")
            << QByteArray("/c/broken.tvr") << 200 << QByteArray("PK\x03\x04 and nothing of a container")
            << u"This is not a Vorl collection."_s;
    }

    // The index holds one entry whose address line ends without a line feed, pointing at the row's
    // path.
    void failedLoadHandsNothingOver() {
        QFETCH(QByteArray, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        myServer.SetAnswer("/Vorl/archive.txt",
                           VmScriptedHttpServer::Reply(200, "One\nx\n" + myServer.BaseUrl().toUtf8() + path));
        myServer.SetAnswer(path, VmScriptedHttpServer::Reply(status, body));
        OpenWindow();
        VmScriptedDialogs dialogs;
        myHost.loaded.clear();
        DoubleClickRow(0);
        QTRY_COMPARE(dialogs.Shown().size(), 1);
        QCOMPARE(dialogs.Shown().at(0).message, message);
        QVERIFY(!InternetTVRWindow::Instance()->IsBusy());
        // Nothing may be handed to the host when a load fails.
        QVERIFY(myHost.loaded.isEmpty());
    }

    // The index must be whole within its 10 seconds, however slowly it trickles in.
    void tricklingIndexEndsAtTheLimit() {
        const QByteArray good = "Kept\nx\nhttp://127.0.0.1/kept\n";
        myServer.SetAnswer("/Vorl/archive.txt", VmScriptedHttpServer::Reply(200, good));
        InternetTVRWindow* window = OpenWindow();
        VmScriptedDialogs dialogs;
        myServer.SetAnswer(
            "/Vorl/archive.txt",
            VmScriptedHttpServer::Drip(QByteArray(400, 'a') + "\nx\nhttp://127.0.0.1/late\n", 2, 1000));
        QElapsedTimer clock;
        clock.start();
        window->FillInternetURLCollection();
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.Shown().size(), 1, 15000);
        QVERIFY2(clock.elapsed() >= 9500 && clock.elapsed() < 13000,
                 qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(dialogs.Shown().at(0).message, kNoData);
        QCOMPARE(Titles(List()), QStringList{u"Kept"_s});
        QCOMPARE(myHost.preferences.GetProperty(u"Tovrin_INetTVRSignature"_s).ToText(),
                 VmPublicIndex::Signature(good));
    }

    // An index sent in chunks of one byte each, as fast as the line takes them, is read without the
    // window going still.
    void indexInOneByteChunks() {
        // Three entries, each with a hidden line of 512 KiB, make a body over 1.5 MiB that must
        // still stay under kMaximumIndexBytes, as checked below.
        const QByteArray hidden(512 * 1024, 'h');
        QByteArray index;
        for (const char* title : {"One", "Two", "Three"}) {
            index += QByteArray(title) + '\n' + hidden + "\nhttp://127.0.0.1/" + title + ".tvr\n";
        }
        QVERIFY(index.size() < VmPublicIndex::kMaximumIndexBytes);
        // A second scripted server, set up through the callback, answers the index in one-byte
        // chunks.
        VmThreadedHttpServer server([&index](VmScriptedHttpServer& scripted) {
            scripted.SetAnswer("/Vorl/archive.txt", VmScriptedHttpServer::OneByteChunks(index));
        });
        myServer.SetAnswer("/Vorl/archive.txt",
                           VmScriptedHttpServer::Reply(200, "Old\nx\nhttp://127.0.0.1/old\n"));
        // Opening on the shared server first gives the window old rows, and then the host is
        // switched to the chunking server.
        InternetTVRWindow* window = OpenWindow();
        myHost.server = server.BaseUrl();
        // The guard puts the host back on the shared server however the test leaves, a failed
        // check included.
        const auto restore = qScopeGuard([this] { myHost.server = myServer.BaseUrl(); });
        VmScriptedDialogs dialogs;
        VmStallPasses passes;
        // Each pass reloads under a fresh VmStallWatch and hands it to passes.
        // VM_VERIFY_SHORT_TURNS then judges the recorded turns once the passes are done.
        while (passes.More()) {
            const VmStallWatch stalls;
            window->findChild<QToolButton*>(u"ReloadButton"_s)->click();
            // The click must make the window busy at once, before any turn of the event loop.
            QVERIFY(window->IsBusy());
            // The chunked body is given up to 20 seconds.
            QTRY_VERIFY_WITH_TIMEOUT(!window->IsBusy(), 20000);
            QCOMPARE(Titles(List()), (QStringList{u"One"_s, u"Two"_s, u"Three"_s}));
            QVERIFY(dialogs.Shown().isEmpty());
            QCOMPARE(myHost.preferences.GetProperty(u"Tovrin_INetTVRSignature"_s).ToText(),
                     VmPublicIndex::Signature(index));
            qInfo("an index of %lld bytes in one-byte chunks: longest turn %.1f ms (wall-clock gap %.1f ms)",
                  qint64(index.size()), stalls.LongestMs(), stalls.LongestGapMs());
            passes.Take(stalls);
        }
        VM_VERIFY_SHORT_TURNS(passes);
    }

    // A small download may stand for more than the program can hold: beyond the budget of documents from
    // the network it is refused before its links are made, with the limit it broke.
    void collectionBeyondTheBudgetIsRefused_data() {
        // The first row allows 200 links against the 201 served. The second allows 20000 bytes of
        // text, formatted by the system locale as the window formats it. Only the start of the
        // message is compared, because the real text size follows.
        QTest::addColumn<qint64>("maxLinks");
        QTest::addColumn<qint64>("maxTextBytes");
        QTest::addColumn<QString>("says");
        QTest::newRow("too many links") << qint64(200) << qint64(512) * 1024 * 1024
                                        << u"Vorl opens at most 200 links from there; it holds 201."_s;
        QTest::newRow("too much text")
            << qint64(2'000'000) << qint64(20'000)
            << u"Vorl opens at most %1 of text from there; it holds "_s.arg(
                   QLocale::system().formattedDataSize(20'000, 0, QLocale::DataSizeTraditionalFormat));
    }

    void collectionBeyondTheBudgetIsRefused() {
        QFETCH(qint64, maxLinks);
        QFETCH(qint64, maxTextBytes);
        QFETCH(QString, says);
        QTemporaryDir fixtures;
        QStringList urls;
        // 201 links, one more than the first row allows.
        for (int i = 0; i < 201; ++i) {
            urls << u"http://many.example/"_s + QString::number(i);
        }
        myServer.SetAnswer("/c/many.tvr",
                           VmScriptedHttpServer::Reply(
                               200, VmTestSupport::SavedDocument(fixtures.filePath(u"many.tvr"_s), urls)));
        myServer.SetAnswer(
            "/Vorl/archive.txt",
            VmScriptedHttpServer::Reply(200, "Many\nx\n" + myServer.BaseUrl().toUtf8() + "/c/many.tvr\n"));
        VmDocumentBudget budget;
        budget.maxLinks = maxLinks;
        budget.maxTextBytes = maxTextBytes;
        // As noted in OpenWindow, the window made with the budget is the one Instance() returns,
        // so List() and DoubleClickRow act on it.
        OpenWindow(budget);
        {
            VmScriptedDialogs dialogs;
            myHost.loaded.clear();
            DoubleClickRow(0);
            QTRY_COMPARE(dialogs.Shown().size(), 1);
            const QString message = dialogs.Shown().at(0).message;
            QVERIFY2(
                message.startsWith(u"This collection is too large to be opened from the network: "_s + says),
                qPrintable(message));
        }
        QVERIFY(myHost.loaded.isEmpty());
        QVERIFY(!InternetTVRWindow::Instance()->IsBusy());
        // The program's window, within whose budget it is, loads the same document.
        OpenWindow();
        DoubleClickRow(0);
        QTRY_COMPARE(myHost.loaded.size(), 1);
        QCOMPARE(myHost.loaded.at(0).size(), urls.size());
    }

    // No larger a download than the program takes from the network: the rest is not waited for.
    void oversizedCollectionIsRefused() {
        QTemporaryDir fixtures;
        const QByteArray document =
            VmTestSupport::SavedDocument(fixtures.filePath(u"big.tvr"_s), {u"http://big.example/"_s});
        myServer.SetAnswer("/c/big.tvr", VmScriptedHttpServer::Reply(200, document));
        myServer.SetAnswer(
            "/Vorl/archive.txt",
            VmScriptedHttpServer::Reply(200, "Big\nx\n" + myServer.BaseUrl().toUtf8() + "/c/big.tvr\n"));
        VmDocumentBudget budget;
        // The budget is one byte below the document's size, so the answer exceeds it by one byte,
        // and the message names that limit in the system locale's format.
        budget.maxDownloadBytes = document.size() - 1;
        OpenWindow(budget);
        VmScriptedDialogs dialogs;
        myHost.loaded.clear();
        DoubleClickRow(0);
        QTRY_COMPARE(dialogs.Shown().size(), 1);
        // The server did answer, with more than the program takes: that is said.
        QCOMPARE(
            dialogs.Shown().at(0).message,
            u"This collection is too large to be opened from the network: Vorl takes collection documents "_s
            u"of at most "_s +
                QLocale::system().formattedDataSize(document.size() - 1, 0,
                                                    QLocale::DataSizeTraditionalFormat) +
                u" from there."_s);
        QVERIFY(myHost.loaded.isEmpty());
    }

    // Calls RetrieveInternetTVR directly with nothing selected. Nothing is requested within 100
    // ms, and the window never goes busy.
    void doubleClickWithoutSelectionDoesNothing() {
        myServer.SetAnswer(
            "/Vorl/archive.txt",
            VmScriptedHttpServer::Reply(200, "One\nx\n" + myServer.BaseUrl().toUtf8() + "/c/one.tvr\n"));
        InternetTVRWindow* window = OpenWindow();
        List()->clearSelection();
        const qsizetype requests = myServer.Requests().size();
        window->RetrieveInternetTVR();
        QVERIFY(!window->IsBusy());
        QTest::qWait(100);
        QCOMPARE(myServer.Requests().size(), requests);
    }
};

VORL_TEST_MAIN(TestPublicCollections)
#include "TestPublicCollections.moc"
