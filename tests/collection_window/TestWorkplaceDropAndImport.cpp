/*
 * Qt Test cases that push links into a collection window through HandleDroppedItem and through
 * ImportFolderWindow, then check the collection's addresses, the list model's rows, the dialogs
 * the scene recorded and the dirty flag. Each test builds a fresh scene and scripted pickers in
 * init and drops them in cleanup, so recorded dialogs and queued picker answers never carry over
 * between tests. The import tests queue picker answers first and then run the importer until it
 * deletes itself. They read its count label when Finished fires.
 */
#include "collection_window/ImportFolderWindow.h"
#include "collection_window/VmURLListModel.h"
#include "collection_window/WorkplaceWindow.h"
#include "core/VmTools.h"
#include "support/VmScriptedPickers.h"
#include "support/VmTestPrograms.h"
#include "support/VmWorkplaceFixture.h"

#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace VmWorkplaceFixture;

// Links entering a collection window: text and files dropped on the URL list, rows dragged out of it, and
// the import of a folder's items.
class TestWorkplaceDropAndImport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test function, so each data row also starts with no dialogs recorded and
    // no scripted picker answers.
    void init();
    // Destroys the objects in the reverse order of their creation in init.
    void cleanup();
    void droppedText_data();
    void droppedText();
    void droppedFiles();
    void shownListFollowsTheCollection_data();
    void shownListFollowsTheCollection();
    void otherDrops();
    void dragRowOut();
    void importFolder();
    void importCancelledOrEmpty();

private:
    std::unique_ptr<VmWorkplaceScene> myScene;
    std::unique_ptr<VmScriptedPickers> myPickers;
};

namespace {
// The one message expected when dropped links are already in the collection; tests count dialogs
// by this exact text.
const QString kKnownMessage =
    u"URL or URLs not all added, since at least some are already in the collection."_s;

// Creates empty files. A failed open is recorded, but QVERIFY returns only from this helper, so
// the calling test goes on.
void MakeFiles(const QString& folder, const QStringList& names) {
    for (const QString& name : names) {
        QFile file(QDir(folder).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

// The file link in the form the collection stores, compared below with a link's property "1".
QString FileURL(const QString& path) {
    return VmTools::FolderItemToURL(QFileInfo(path));
}
} // namespace

void TestWorkplaceDropAndImport::init() {
    myScene = std::make_unique<VmWorkplaceScene>();
    myPickers = std::make_unique<VmScriptedPickers>();
}

void TestWorkplaceDropAndImport::cleanup() {
    myPickers.reset();
    myScene.reset();
}

// Each row gives the dropped text, the links expected after the one known address, and how many
// known-link messages appear.
void TestWorkplaceDropAndImport::droppedText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<int>("messages");
    const QString a = u"http://a.example.com/"_s, b = u"http://b.example.com/"_s;
    QTest::newRow("carriage returns") << a + u"\r"_s + b + u"\r"_s << QStringList{a, b} << 0;
    QTest::newRow("CR LF") << a + u"\r\n"_s + b << QStringList{a, b} << 0;
    QTest::newRow("line feeds") << a + u"\n"_s + b + u"\n"_s << QStringList{a, b} << 0;
    // With both a CR and a LF present, only CR splits, so "b\nmore" stays one link.
    QTest::newRow("lone CR wins over lone LF")
        << a + u"\r"_s + b + u"\nmore"_s << QStringList{a, b + u"\nmore"_s} << 0;
    QTest::newRow("one address, no line end") << a << QStringList{a} << 0;
    QTest::newRow("blank lines skipped") << u"\r   \r"_s + a + u"\r\r"_s << QStringList{a} << 0;
    // Known links match without regard to case, so the capitalised address is refused with one
    // message.
    QTest::newRow("one new, one known in capitals")
        << a + u"\rHTTP://KNOWN.EXAMPLE.COM/"_s << QStringList{a} << 1;
    // Two known lines still give a single message, not one per line.
    QTest::newRow("all known: one message")
        << u"http://known.example.com/\rhttp://known.example.com/"_s << QStringList() << 1;
    // The second copy counts as known once the first was added.
    QTest::newRow("repeated in the drop") << a + u"\r"_s + a << QStringList{a} << 1;
}

void TestWorkplaceDropAndImport::droppedText() {
    QFETCH(QString, text);
    QFETCH(QStringList, added);
    QFETCH(int, messages);
    // The collection starts with one known address, so the expected list is that address followed
    // by the added ones.
    WorkplaceWindow* window = Open(Store({u"http://known.example.com/"_s}));
    QMimeData data;
    data.setText(text);
    window->HandleDroppedItem(&data);
    QCOMPARE(Addresses(*window->GetURLManager()), QStringList{u"http://known.example.com/"_s} + added);
    // The lists show the new links at once.
    QCOMPARE(window->URLModel()->rowCount(), 1 + added.size());
    QCOMPARE(myScene->dialogs.CountWithMessage(kKnownMessage), messages);
    QCOMPARE(myScene->dialogs.Shown().size(), messages);
    // The collection is marked changed only when at least one link was added.
    QCOMPARE(window->GetURLManager()->IsDirty(), !added.isEmpty());
}

void TestWorkplaceDropAndImport::droppedFiles() {
    QTemporaryDir dir;
    MakeFiles(dir.path(), {u"one.txt"_s, u"two.txt"_s, u"three.txt"_s});
    QVERIFY(QDir(dir.path()).mkdir(u"folder"_s));
    // two.txt is already stored, so it lands at index 0 and the dropped copy is refused.
    WorkplaceWindow* window = Open(Store({FileURL(dir.filePath(u"two.txt"_s))}));
    // A file manager's drag: file: URLs and their paths as text besides.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& name : {u"one.txt"_s, u"two.txt"_s, u"three.txt"_s, u"folder/"_s})
        urls << QUrl::fromLocalFile(dir.filePath(name));
    data.setUrls(urls);
    // With URLs present, the later count of four links shows this text adds no further link.
    data.setText(dir.filePath(u"one.txt"_s));
    window->HandleDroppedItem(&data);
    const VmURLList& links = window->GetURLManager()->URLs();
    QCOMPARE(links.size(), 4);
    // Each pair is the file name and its expected title. The folder's trailing slash appears in
    // neither.
    const QList<QPair<QString, QString>> expected{
        {u"one.txt"_s, u"one.txt"_s}, {u"three.txt"_s, u"three.txt"_s}, {u"folder"_s, u"folder"_s}};
    for (int i = 0; i < expected.size(); ++i) {
        // Offset by one past the stored two.txt link.
        QCOMPARE(links.at(i + 1)->GetProperty(u"1"_s), FileURL(dir.filePath(expected.at(i).first)));
        QCOMPARE(links.at(i + 1)->GetProperty(u"3"_s), expected.at(i).second);
    }
    // One message, for two.txt.
    QCOMPARE(myScene->dialogs.CountWithMessage(kKnownMessage), 1);
}

// An empty search shows every link. "B" keeps only addresses containing b in any case.
void TestWorkplaceDropAndImport::shownListFollowsTheCollection_data() {
    QTest::addColumn<QString>("search");
    QTest::newRow("every link") << QString();
    QTest::newRow("searched") << u"B"_s;
}

void TestWorkplaceDropAndImport::shownListFollowsTheCollection() {
    QFETCH(QString, search);
    WorkplaceWindow* window = Open(Store(NumberedAddresses(6)));
    VmUrlManager* store = window->GetURLManager();
    // Checks that the model's signals stay consistent through every insert, removal and reset
    // below.
    QAbstractItemModelTester tester(window->URLModel(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    window->findChild<QLineEdit*>(u"SearchField"_s)->setText(search);
    // Expected rows: the collection's addresses that contain the search, in collection order.
    const auto shown = [&] {
        QStringList kept;
        for (const QString& address : Addresses(*store)) {
            if (address.contains(search, Qt::CaseInsensitive))
                kept << address;
        }
        return kept;
    };
    // The window holds no copy of the collection's list, so a link added copies none; its rows still list
    // every link added, in the collection's order, however it was added.
    QMimeData data;
    data.setText(u"http://b.example.com/3\rhttp://a.example.com/"_s);
    window->HandleDroppedItem(&data);
    QCOMPARE(RowAddresses(window), shown());
    QCOMPARE(RowAddresses(window).size(), search.isEmpty() ? 8 : 1);
    // The list shares no data with any copy, so the window kept none.
    QVERIFY(store->URLs().isDetached());
    // Added straight to the store, so the rows change only after UpdateURLView.
    store->AppendUrlIfNew(u"http://host/b"_s);
    store->AppendUrlIfNew(u"http://host/c"_s);
    window->UpdateURLView();
    QCOMPARE(RowAddresses(window), shown());
    QVERIFY(store->URLs().isDetached());

    // Removing follows as well.
    SelectURLRows(window, {0});
    // Deletes row 0 through the context-menu action.
    window->HandleCMAction(u"Delete Selected"_s);
    QCOMPARE(RowAddresses(window), shown());
    QVERIFY(store->URLs().isDetached());

    // Changed behind the window's back, the rows keep the links they show until the list is refilled.
    const QStringList before = RowAddresses(window);
    store->DeleteAllURLs();
    QCOMPARE(RowAddresses(window), before);
    store->AppendUrl(u"http://b.example.com/new"_s);
    QCOMPARE(RowAddresses(window), before);
    window->UpdateURLView();
    QCOMPARE(RowAddresses(window), QStringList{u"http://b.example.com/new"_s});
    QVERIFY(store->URLs().isDetached());
}

void TestWorkplaceDropAndImport::otherDrops() {
    // An empty local collection. An image-only drop and a null drop add nothing and show no
    // dialog.
    WorkplaceWindow* local = Open(Store({}));
    QMimeData picture;
    picture.setImageData(QImage(4, 4, QImage::Format_RGB32));
    local->HandleDroppedItem(&picture);
    local->HandleDroppedItem(nullptr);
    QVERIFY(local->GetURLManager()->URLs().isEmpty());
    QVERIFY(myScene->dialogs.Shown().isEmpty());

    // Only a local window's list takes drops; links can be dragged out of both.
    auto* localList = local->findChild<QAbstractItemView*>(u"URLListBox"_s);
    QVERIFY(localList->viewport()->acceptDrops());
    // A window for a peer's collection: its list viewport refuses drops.
    WorkplaceWindow* remote = Open(nullptr, u"peer"_s);
    QVERIFY(!remote->findChild<QAbstractItemView*>(u"URLListBox"_s)->viewport()->acceptDrops());
}

void TestWorkplaceDropAndImport::dragRowOut() {
    WorkplaceWindow* window = Open(Store(NumberedAddresses(3)));
    SelectURLRows(window, {0, 1, 2});
    // With three rows selected, dragging row 1 gives a single address ended by CR, the line end
    // droppedText splits on.
    std::unique_ptr<QMimeData> data(window->URLListBox_DragRow(1));
    QCOMPARE(data->text(), u"http://host/1\r"_s);
    // Dropped back on its own list: known, so one message and no change.
    window->HandleDroppedItem(data.get());
    QCOMPARE(Addresses(*window->GetURLManager()), NumberedAddresses(3));
    QCOMPARE(myScene->dialogs.CountWithMessage(kKnownMessage), 1);
    QVERIFY(!window->GetURLManager()->IsDirty());
}

void TestWorkplaceDropAndImport::importFolder() {
    QTemporaryDir dir;
    QStringList names;
    for (int i = 1; i <= 12; ++i)
        names << u"file%1.txt"_s.arg(i, 2, 10, QChar(u'0'));
    MakeFiles(dir.path(), names);
    // sub holds deep.txt and the folder inner. Only sub itself is imported, not what it contains.
    QVERIFY(QDir(dir.path()).mkpath(u"sub/inner"_s));
    MakeFiles(dir.filePath(u"sub"_s), {u"deep.txt"_s});
    WorkplaceWindow* window =
        Open(Store({FileURL(dir.filePath(u"file03.txt"_s)), FileURL(dir.filePath(u"file07.txt"_s))}));
    // The importer adds its links to this window.
    myScene->services.localWorkplace = window;

    // Two runs. The second finds every item known, so it adds nothing and still reports 13/13.
    for (int run = 0; run < 2; ++run) {
        myPickers->ScriptFile(dir.path());
        QPointer<ImportFolderWindow> importer = ImportFolderWindow::Instance();
        QVERIFY(importer->isVisible());
        QString lastCount;
        // Reads the label when Finished fires. QPointer goes null once the importer is deleted.
        connect(importer, &ImportFolderWindow::Finished, this,
                [&] { lastCount = importer->findChild<QLabel*>(u"CountField"_s)->text(); });
        importer->DoImportFolder();
        // Asked again while it runs, it goes on with the one folder.
        importer->DoImportFolder();
        QTRY_VERIFY(!importer);
        // Twelve files plus sub make 13 items. Nothing inside sub is counted.
        QCOMPARE(lastCount, u"13/13"_s);
    }
    // Ten new files and the sub-folder as one link, titled with their names; the second run added nothing.
    const VmURLList& links = window->GetURLManager()->URLs();
    QCOMPARE(links.size(), 13);
    QStringList titles;
    // Starts at index 2, past file03 and file07, which were already stored.
    for (qsizetype i = 2; i < links.size(); ++i)
        titles << links.at(i)->GetProperty(u"3"_s);
    QStringList expected = names;
    expected.removeOne(u"file03.txt"_s);
    expected.removeOne(u"file07.txt"_s);
    expected << u"sub"_s;
    QCOMPARE(titles, expected);
    QCOMPARE(links.last()->GetProperty(u"1"_s), FileURL(dir.filePath(u"sub"_s)));
    QCOMPARE(window->URLModel()->rowCount(), 13);
    QVERIFY(window->GetURLManager()->IsDirty());
    // Known items met during import show no message, unlike drops.
    QVERIFY(myScene->dialogs.Shown().isEmpty());
    // One folder request per run, each with the prompt Import.
    QCOMPARE(myPickers->Requests().size(), 2);
    for (const VmScriptedPickers::Request& request : myPickers->Requests())
        QCOMPARE(request.kind + u' ' + request.prompt, u"folder Import"_s);
}

void TestWorkplaceDropAndImport::importCancelledOrEmpty() {
    QTemporaryDir empty;
    WorkplaceWindow* window = Open(Store(NumberedAddresses(2)));
    myScene->services.localWorkplace = window;
    // The first run's picker answer is a cancel, the second an empty folder.
    myPickers->ScriptFile(std::nullopt);
    myPickers->ScriptFile(empty.path());
    // A cancel leaves the count label as a single space, the empty folder gives 0/0. Either way
    // the importer closes.
    for (const QString& count : {u" "_s, u"0/0"_s}) {
        QPointer<ImportFolderWindow> importer = ImportFolderWindow::Instance();
        QString lastCount;
        connect(importer, &ImportFolderWindow::Finished, this,
                [&] { lastCount = importer->findChild<QLabel*>(u"CountField"_s)->text(); });
        importer->DoImportFolder();
        QTRY_VERIFY(!importer);
        QCOMPARE(lastCount, count);
    }
    // Neither run changes the collection or marks it changed.
    QCOMPARE(Addresses(*window->GetURLManager()), NumberedAddresses(2));
    QVERIFY(!window->GetURLManager()->IsDirty());
}

VORL_TEST_MAIN(TestWorkplaceDropAndImport)
#include "TestWorkplaceDropAndImport.moc"
