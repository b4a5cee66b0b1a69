/*
 * Drives WorkplaceWindow, the collection window, through its command entry points and through
 * simulated mouse and keyboard input, then checks what it did by reading a VmWorkplaceScene. init
 * makes a fresh scene before each test function and cleanup destroys it after, so every test
 * function reads only its own service calls, opened URLs and shown dialogs. The fixture's Open,
 * Store, SelectURLRows and SelectGroupRow build a window over a store of given addresses and
 * optional Smart Groups, and set the selection a command works on. Modal editors and the value
 * prompt are answered by VmModalAnswer callbacks, and message boxes by the scene's scripted
 * answers, so no case waits for a person.
 */
#include "collection_window/CatEdWindow.h"
#include "collection_window/URLEdWindow.h"
#include "collection_window/ValueRequestWindow.h"
#include "collection_window/VmCategoryListModel.h"
#include "collection_window/VmURLListModel.h"
#include "collection_window/VmWorkplaceServices.h"
#include "collection_window/WorkplaceDrawerWindow.h"
#include "collection_window/WorkplaceWindow.h"
#include "core/VmTools.h"
#include "model/VmDocumentBudget.h"
#include "platform/VmUrlOpener.h"
#include "support/VmModalAnswer.h"
#include "support/VmTestPrograms.h"
#include "support/VmWorkplaceFixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;
using namespace VmWorkplaceFixture;

// The collection window's commands: the dispatcher's vocabulary and which rows each command uses, the two
// batch commands, the contextual menus, opening URLs with the value prompt, and a peer's reload.
class TestWorkplaceCommands : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void dispatcher_data();
    void dispatcher();
    void copyChecksTheFolderOnce();
    void deleteSelected();
    void bulkDeleteKeepsTheIndex();
    void smartGroupCommands();
    void deletingTheShownGroup_data();
    void deletingTheShownGroup();
    void mediaProperties();
    void urlMenu_data();
    void urlMenu();
    void smartGroupMenu();
    void smartGroupMenuOfTheSelectionTheClickFound_data();
    void smartGroupMenuOfTheSelectionTheClickFound();
    void listClicks();
    void copyFromTheURLList_data();
    void copyFromTheURLList();
    void openURL_data();
    void openURL();
    void openFileLinks();
    void openingWhatNothingOpens_data();
    void openingWhatNothingOpens();
    void peerReload_data();
    void peerReload();
    void drawerEditsItsOwnWindow();

private:
    // The scene whose records each case reads; it is replaced for every test function.
    std::unique_ptr<VmWorkplaceScene> myScene;
};

void TestWorkplaceCommands::init() {
    myScene = std::make_unique<VmWorkplaceScene>();
}

void TestWorkplaceCommands::cleanup() {
    myScene.reset();
}

// action is the text handed to HandleCMAction, rows are the URL rows selected first, calls is the
// service log expected afterwards, and opened lists the URLs expected at the opener.
void TestWorkplaceCommands::dispatcher_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("opened");
    const QList<int> rows{2, 5, 7};
    const QString h = u"http://host/"_s;
    // The last selected row is "the selected record"; the first selected row is ListIndex.
    QTest::newRow("play media: last row")
        << u"Play Media"_s << rows << QStringList{u"play "_s + h + u"7"_s} << QStringList();
    QTest::newRow("case ignored") << u"PLAY media"_s << rows << QStringList{u"play "_s + h + u"7"_s}
                                  << QStringList();
    QTest::newRow("multiload: last row")
        << u"Create Multiload URL..."_s << rows << QStringList{u"multiload "_s + h + u"7"_s} << QStringList();
    QTest::newRow("discover: first row")
        << u"Discover..."_s << rows << QStringList{u"discover "_s + h + u"2"_s} << QStringList();
    // Rows 2, 5 and 7 are queued as 7, 5, 2, starting from the last selected row.
    QTest::newRow("download: bottom to top")
        << u"Copy to Download Manager"_s << rows
        << QStringList{u"download "_s + h + u"7"_s, u"download "_s + h + u"5"_s, u"download "_s + h + u"2"_s}
        << QStringList();
    QTest::newRow("open: first row") << u"Open (e.g. in Browser)"_s << rows << QStringList()
                                     << QStringList{h + u"2"_s};
    // Matching ignores case, and "send email" takes the same path as opening.
    QTest::newRow("send email: same as open")
        << u"send email"_s << rows << QStringList() << QStringList{h + u"2"_s};
    // "Play" alone is no command: the whole caption must match, not a prefix.
    QTest::newRow("unknown text") << u"Play"_s << rows << QStringList() << QStringList();
    // With nothing selected, none of these commands calls a service or opens anything.
    for (const QString& action : {u"Play Media"_s, u"Discover..."_s, u"Copy to Download Manager"_s,
                                  u"Create Multiload URL..."_s, u"Open (e.g. in Browser)"_s})
        QTest::newRow(qPrintable(u"nothing selected: "_s + action))
            << action << QList<int>() << QStringList() << QStringList();
}

void TestWorkplaceCommands::dispatcher() {
    QFETCH(QString, action);
    QFETCH(QList<int>, rows);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, opened);
    WorkplaceWindow* window = Open(Store(NumberedAddresses(10)));
    SelectURLRows(window, rows);
    // HandleCMAction takes the menu caption as text and acts on the selection set just before.
    window->HandleCMAction(action);
    QCOMPARE(myScene->services.calls, calls);
    QStringList openedTexts;
    for (const QUrl& url : myScene->opener.Opened())
        openedTexts << url.toString();
    QCOMPARE(openedTexts, opened);
    // None of these commands changes the store, marks it dirty or shows a dialog.
    QCOMPARE(Addresses(*window->GetURLManager()), NumberedAddresses(10));
    QVERIFY(!window->GetURLManager()->IsDirty());
    QVERIFY(myScene->dialogs.Shown().isEmpty());
}

void TestWorkplaceCommands::copyChecksTheFolderOnce() {
    WorkplaceWindow* window = Open(Store(NumberedAddresses(10)));
    SelectURLRows(window, {0, 1, 2, 3});
    window->HandleCMAction(u"Copy to Download Manager"_s);
    // Four queued links and one folder check: the check is made once per command, not once per
    // link.
    QCOMPARE(myScene->services.folderChecks, 1);
    QCOMPARE(myScene->services.calls.size(), 4);

    // Without a folder after the check, nothing is queued.
    myScene->services.calls.clear();
    // The next check reports no folder, and the whole command then queues nothing.
    myScene->services.hasLocalFolder = false;
    window->HandleCMAction(u"Copy to Download Manager"_s);
    QCOMPARE(myScene->services.folderChecks, 2);
    QVERIFY(myScene->services.calls.isEmpty());
}

void TestWorkplaceCommands::deleteSelected() {
    WorkplaceWindow* window = Open(Store(NumberedAddresses(10)));
    SelectURLRows(window, {2, 5, 7});
    window->HandleCMAction(u"Delete Selected"_s);
    QStringList left = NumberedAddresses(10);
    // removeOne works by value, so the order of removal here does not matter.
    for (const QString& gone : {u"http://host/7"_s, u"http://host/5"_s, u"http://host/2"_s})
        left.removeOne(gone);
    QCOMPARE(Addresses(*window->GetURLManager()), left);
    QCOMPARE(RowAddresses(window), left);
    QVERIFY(window->GetURLManager()->IsDirty());
    QVERIFY(myScene->dialogs.Shown().isEmpty());
    // The remaining links are still found by address.
    QVERIFY(!window->GetURLManager()->IsNewURL(u"HTTP://HOST/8"_s));
    // A deleted address counts as new again.
    QVERIFY(window->GetURLManager()->IsNewURL(u"http://host/5"_s));

    QList<int> all;
    for (int row = 0; row < left.size(); ++row)
        all << row;
    SelectURLRows(window, all);
    // The seven remaining rows are all selected, and the lower-case command removes them all.
    window->HandleCMAction(u"delete selected"_s);
    QVERIFY(window->GetURLManager()->URLs().isEmpty());
    QCOMPARE(window->URLModel()->rowCount(), 0);
}

void TestWorkplaceCommands::bulkDeleteKeepsTheIndex() {
    // A record the list holds twice loses one entry per mention, first ones first.
    VmUrlManager store(false);
    const VmURLPtr twice = std::make_shared<VmURL>(u"http://twice/"_s);
    const VmURLPtr other = std::make_shared<VmURL>(u"http://other/"_s);
    // SafeAppendUrl lets the same record be held twice, giving the order twice, other, twice.
    store.SafeAppendUrl(twice);
    store.SafeAppendUrl(other);
    store.SafeAppendUrl(twice);
    // One mention removes the first of the two entries, leaving other, twice.
    store.DeleteURLs({twice});
    QCOMPARE(Addresses(store), (QStringList{u"http://other/"_s, u"http://twice/"_s}));
    QCOMPARE(store.GetUrlUsingURL(u"http://twice/"_s), twice);
    // Still held, the record keeps telling this store of address changes.
    twice->SetProperty(u"1"_s, u"http://moved/"_s);
    QCOMPARE(store.GetUrlUsingURL(u"http://moved/"_s), twice);
    // Here twice is named twice though it is held only once; the store still ends empty.
    store.DeleteURLs({twice, other, twice});
    QVERIFY(store.URLs().isEmpty());
    // The changed address left the store's index together with its last entry.
    QVERIFY(store.IsNewURL(u"http://moved/"_s));
    QVERIFY(store.IsDirty());
}

void TestWorkplaceCommands::smartGroupCommands() {
    WorkplaceWindow* window =
        Open(Store(NumberedAddresses(3), {{u"News/Daily"_s, u"host"_s}, {u"Solo"_s, u"host/1"_s}}));
    // Rows: "All URLs", the folder "News", "Solo".
    VmUrlManager* store = window->GetURLManager();

    // Delete on the folder row removes nothing and leaves the store clean.
    SelectGroupRow(window, 1);
    window->HandleCMAction(u"Delete"_s);
    QCOMPARE(store->GetNrOfCategories(), 2);
    QVERIFY(!store->IsDirty());

    // "Properties..." of a folder row opens no editor.
    int edits = 0;
    // Counts each time a CatEdWindow comes up and closes it through PushButton1_Action.
    VmModalAnswer<CatEdWindow> answer([&edits](CatEdWindow& editor) {
        ++edits;
        editor.PushButton1_Action();
    });
    SelectGroupRow(window, 1);
    window->HandleCMAction(u"Properties..."_s);
    QCOMPARE(edits, 0);

    // The "Solo" group row opens the editor once, with the caption given in lower case.
    SelectGroupRow(window, 2);
    window->HandleCMAction(u"properties..."_s);
    QCOMPARE(edits, 1);
    // DELETE in capitals removes "Solo", which leaves one group and marks the store dirty.
    window->HandleCMAction(u"DELETE"_s);
    QCOMPARE(store->GetNrOfCategories(), 1);
    QVERIFY(store->GetCategoryByName(u"Solo"_s) == nullptr);
    QVERIFY(store->IsDirty());

    // With no group row selected, neither acts.
    SelectGroupRow(window, -1);
    window->HandleCMAction(u"Delete"_s);
    window->HandleCMAction(u"Properties..."_s);
    QCOMPARE(store->GetNrOfCategories(), 1);
    QCOMPARE(edits, 1);
}

namespace {
using GroupFilters = QList<QPair<QString, QString>>;
} // namespace

void TestWorkplaceCommands::deletingTheShownGroup_data() {
    QTest::addColumn<GroupFilters>("groups");
    QTest::addColumn<int>("deleted");   // the group row the user clicks and deletes
    QTest::addColumn<QString>("shown"); // the group row selected afterwards; empty: none is left
    QTest::addColumn<QStringList>("rows");
    const GroupFilters groups{{u"Work"_s, u"work"_s}, {u"Home"_s, u"home"_s}};
    const QString all = u"http://work.example/1 http://home.example/2 http://new.example/work"_s;
    QTest::newRow("a group: the first one shows") << groups << 1 << u"All URLs"_s << all.split(u' ');
    QTest::newRow("the first group: the next one shows")
        << groups << 0 << u"Work"_s << QStringList{u"http://work.example/1"_s, u"http://new.example/work"_s};
    QTest::newRow("the only group: nothing shows") << GroupFilters() << 0 << QString() << QStringList();
}

// The user deletes the Smart Group the window shows, then a URL arrives: the window shows the group that
// is selected after the delete, with its rows, and never a blank "Smart Group Empty" list with no group
// selected.
void TestWorkplaceCommands::deletingTheShownGroup() {
    QFETCH(GroupFilters, groups);
    QFETCH(int, deleted);
    QFETCH(QString, shown);
    QFETCH(QStringList, rows);
    WorkplaceWindow* window = Open(Store({u"http://work.example/1"_s, u"http://home.example/2"_s}, groups));
    auto* list = window->findChild<QAbstractItemView*>(u"CatListBox"_s);
    // The row is clicked first, so the DeleteSGButton acts on the group that is shown selected.
    const QRect row = list->visualRect(window->CategoryModel()->index(deleted, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseClick(window->findChild<QToolButton*>(u"DeleteSGButton"_s), Qt::LeftButton);

    // A dropped text adds a URL; what counts is what the list shows after that.
    QMimeData drop;
    drop.setText(u"http://new.example/work"_s);
    window->HandleDroppedItem(&drop);
    const QModelIndexList selected = list->selectionModel()->selectedIndexes();
    QCOMPARE(selected.isEmpty() ? QString() : selected.first().data().toString(), shown);
    QCOMPARE(RowAddresses(window), rows);
    // An empty list gives a title with a leading space; otherwise the title counts the rows, for
    // example "Collection : 2 : URLs in Smart Group".
    const QString title = rows.isEmpty() ? u" Collection : Smart Group Empty"_s
                                         : u"Collection : %1 : URLs in Smart Group"_s.arg(rows.size());
    QVERIFY2(window->windowTitle().startsWith(title), qPrintable(window->windowTitle()));
}

void TestWorkplaceCommands::mediaProperties() {
    // The movie file exists but is empty; gone.mov is never created.
    QTemporaryDir dir;
    const QString movie = dir.filePath(u"clip.mov"_s);
    QFile file(movie);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString present = VmTools::FolderItemToURL(QFileInfo(movie));
    const QString missing = VmTools::FolderItemToURL(QFileInfo(dir.filePath(u"gone.mov"_s)));
    WorkplaceWindow* window = Open(Store({present, missing}));

    SelectURLRows(window, {0});
    window->HandleCMAction(u"Media Properties..."_s);
    // A present file goes to the inspect service under its local path.
    QCOMPARE(myScene->services.calls, QStringList{u"inspect "_s + movie});

    SelectURLRows(window, {1});
    window->HandleCMAction(u"Media Properties..."_s);
    // The missing file brings one dialog naming its path, and no second service call.
    QCOMPARE(myScene->dialogs.Shown().size(), 1);
    QCOMPARE(myScene->dialogs.Shown().first().message,
             u"Sorry, Vorl failed to load the file due to some file related error.\r\rFile: "_s +
                 dir.filePath(u"gone.mov"_s));
    QCOMPARE(myScene->services.calls.size(), 1);
}

// Captions are listed in menu order, with "-" standing for a separator.
void TestWorkplaceCommands::urlMenu_data() {
    QTest::addColumn<QString>("address"); // empty: no row selected
    QTest::addColumn<QStringList>("captions");
    const QString n = u"New URL..."_s, p = u"URL Properties..."_s, m = u"Media Properties..."_s, s = u"-"_s,
                  o = u"Open (e.g. in Browser)"_s, play = u"Play Media"_s, mail = u"Send Email"_s,
                  dl = u"Copy to Download Manager"_s, multi = u"Create Multiload URL..."_s,
                  disc = u"Discover..."_s, del = u"Delete Selected"_s;
    // With no row selected, only the new URL item and delete appear.
    QTest::newRow("none selected") << QString() << QStringList{n, s, del};
    QTest::newRow("web page") << u"http://example.com/index.html"_s
                              << QStringList{n, p, s, o, s, dl, multi, s, disc, s, del};
    QTest::newRow("web picture") << u"https://example.com/cat.jpg"_s
                                 << QStringList{n, p, s, o, s, dl, multi, s, disc, s, del};
    QTest::newRow("web media") << u"http://example.com/clip.mov"_s
                               << QStringList{n, p, s, play, o, s, dl, multi, s, disc, s, del};
    // "mp3" inside the host name still puts "Play Media" in the menu.
    QTest::newRow("media extension in a host name")
        << u"http://www.mp3s.example.com/"_s << QStringList{n, p, s, play, o, s, dl, multi, s, disc, s, del};
    // An archive link loses "Discover..." but keeps the download items.
    QTest::newRow("web archive") << u"ftp://example.com/tool.dmg"_s
                                 << QStringList{n, p, s, o, s, dl, multi, s, del};
    // A mail link gives "Send Email" instead of opening, and two separators follow in a row before
    // delete.
    QTest::newRow("mail") << u"mailto:kim@example.com"_s << QStringList{n, p, s, mail, s, s, del};
    QTest::newRow("local file") << u"file://Main/notes.txt"_s << QStringList{n, p, s, o, s, s, del};
    // A local media file adds "Media Properties..." after the properties item and also offers
    // play.
    QTest::newRow("local media") << u"file://Main/song.mp3"_s << QStringList{n, p, m, s, play, o, s, s, del};
    QTest::newRow("chat") << u"aim:goim?screenname=kim"_s << QStringList{n, p, s, o, s, s, del};
    // An unknown scheme gets the download items but no "Discover...".
    QTest::newRow("other text") << u"news:comp.lang"_s << QStringList{n, p, s, o, s, dl, multi, s, del};
}

void TestWorkplaceCommands::urlMenu() {
    QFETCH(QString, address);
    QFETCH(QStringList, captions);
    // The first selected row decides, whatever the others are.
    QStringList addresses{u"mailto:first@example.com"_s, u"http://example.com/other.zip"_s};
    if (!address.isEmpty())
        addresses.prepend(address);
    WorkplaceWindow* window = Open(Store(addresses));
    SelectURLRows(window, address.isEmpty() ? QList<int>() : QList<int>{0, 1, 2});
    window->FillURL_CMM();
    QCOMPARE(MenuCaptions(window), captions);
    // The shared menu is closed so that it does not stay open into the next case.
    window->SharedCMM()->close();
}

void TestWorkplaceCommands::smartGroupMenu() {
    WorkplaceWindow* window = Open(Store(NumberedAddresses(3), {{u"News/Daily"_s, u"host"_s}}));
    const QStringList alone{u"New Smart Group..."_s};
    // No group row and the folder row both give a menu with only "New Smart Group..."; row 0, a
    // group, adds the properties and delete items.
    SelectGroupRow(window, -1);
    window->FillSG_CMM();
    QCOMPARE(MenuCaptions(window), alone);
    SelectGroupRow(window, 1);
    window->FillSG_CMM();
    QCOMPARE(MenuCaptions(window), alone);
    SelectGroupRow(window, 0);
    window->FillSG_CMM();
    QCOMPARE(MenuCaptions(window),
             (QStringList{u"New Smart Group..."_s, u"Properties..."_s, u"-"_s, u"Delete"_s}));

    // A chosen item goes to the dispatcher as its caption.
    SelectURLRows(window, {1});
    window->FillURL_CMM();
    // The action is found by an object name equal to its caption; triggering it sends the caption
    // to the dispatcher, which here discovers row 1's address.
    window->SharedCMM()->findChild<QAction*>(u"Discover..."_s)->trigger();
    QCOMPARE(myScene->services.calls, QStringList{u"discover http://host/1"_s});
    window->SharedCMM()->close();
}

// In both cases the menu follows the selection held before the click, not the row clicked.
void TestWorkplaceCommands::smartGroupMenuOfTheSelectionTheClickFound_data() {
    QTest::addColumn<QString>("selected"); // the tag of the row selected before the click
    QTest::addColumn<QString>("clicked");  // the tag of the row clicked
    QTest::addColumn<QStringList>("captions");
    QTest::newRow("folder row selected, click on a group")
        << u"News/"_s << u"Solo"_s << QStringList{u"New Smart Group..."_s};
    QTest::newRow("group selected, click on the folder row")
        << u"Solo"_s << u"News/"_s
        << QStringList{u"New Smart Group..."_s, u"Properties..."_s, u"-"_s, u"Delete"_s};
}

// A right-click on the Smart Group list, delivered to the window as the platform delivers it: the menu is the
// one for the row selected when the click came, and the click then selects the row under the pointer.
void TestWorkplaceCommands::smartGroupMenuOfTheSelectionTheClickFound() {
    QFETCH(QString, selected);
    QFETCH(QString, clicked);
    QFETCH(QStringList, captions);
    WorkplaceWindow* window =
        Open(Store(NumberedAddresses(3), {{u"News/Daily"_s, u"host"_s}, {u"Solo"_s, u"host/1"_s}}));
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto* groupList = window->findChild<QAbstractItemView*>(u"CatListBox"_s);
    // Finds a group-list row by its tag, or returns -1 when no row has it.
    const auto rowTagged = [window](const QString& tag) {
        for (int row = 0; row < window->CategoryModel()->rowCount(); ++row) {
            if (window->CategoryModel()->Tag(window->CategoryModel()->index(row, 0)) == tag)
                return row;
        }
        return -1;
    };
    QVERIFY(rowTagged(selected) >= 0 && rowTagged(clicked) >= 0);
    SelectGroupRow(window, rowTagged(selected));
    // The press is sent to the window's platform handle, so the row's centre is mapped from the
    // list's viewport to window coordinates.
    const QPoint onRow = groupList->viewport()->mapTo(
        window, groupList->visualRect(window->CategoryModel()->index(rowTagged(clicked), 0)).center());
    QTest::mousePress(window->windowHandle(), Qt::RightButton, {}, onRow);
    QTRY_VERIFY(window->SharedCMM()->isVisible());
    QCOMPARE(MenuCaptions(window), captions);
    window->SharedCMM()->close();
    QTest::mouseRelease(window->windowHandle(), Qt::RightButton, {}, onRow);
    // Once the button is released, the clicked row is the selected one.
    QCOMPARE(groupList->selectionModel()->selectedIndexes().value(0).row(), rowTagged(clicked));

    // A contextual press that brought no menu leaves nothing behind: the menu asked for later from the
    // keyboard is the one for the selection as it stands then.
    const QPoint inList = groupList->viewport()->mapFrom(window, onRow);
    // Pressing and releasing straight on the viewport sends no context menu event, so no menu
    // opens.
    QTest::mousePress(groupList->viewport(), Qt::RightButton, {}, inList);
    QTest::mouseRelease(groupList->viewport(), Qt::RightButton, {}, inList);
    QVERIFY(!window->SharedCMM()->isVisible());
    SelectGroupRow(window, rowTagged(selected));
    // A keyboard context-menu event after the selection is set back: the menu it brings must again
    // be the one for that selection.
    QContextMenuEvent fromKeyboard(QContextMenuEvent::Keyboard, inList + QPoint(0, 1),
                                   groupList->viewport()->mapToGlobal(inList + QPoint(0, 1)));
    QApplication::sendEvent(groupList, &fromKeyboard);
    // The wait is needed because the menu may show only once the event loop runs.
    QTRY_VERIFY(window->SharedCMM()->isVisible());
    QCOMPARE(MenuCaptions(window), captions);
    window->SharedCMM()->close();
}

void TestWorkplaceCommands::listClicks() {
    WorkplaceWindow* window = Open(Store(NumberedAddresses(3), {{u"Solo"_s, u"host"_s}}));
    auto* urlList = window->findChild<QAbstractItemView*>(u"URLListBox"_s);
    auto* groupList = window->findChild<QAbstractItemView*>(u"CatListBox"_s);
    // A double click opens the first selected row; a contextual click builds the list's own menu.
    SelectURLRows(window, {1, 2});
    // The double click lands on row 2, yet the first selected row, 1, is the one opened.
    Q_EMIT urlList->doubleClicked(window->URLModel()->index(2, 1));
    QCOMPARE(myScene->opener.Opened(), QList<QUrl>{QUrl(u"http://host/1"_s)});
    // A contextual click on another row leaves the selection as it was; the menu is the first selected row's.
    const QPoint onRow0 = urlList->visualRect(window->URLModel()->index(0, 1)).center();
    QTest::mousePress(urlList->viewport(), Qt::RightButton, {}, onRow0);
    QContextMenuEvent contextual(QContextMenuEvent::Mouse, onRow0, urlList->viewport()->mapToGlobal(onRow0));
    QApplication::sendEvent(urlList->viewport(), &contextual);
    QCOMPARE(window->ListIndex(), 1);
    QCOMPARE(window->SelCount(), 2);
    QCOMPARE(MenuCaptions(window).first(), u"New URL..."_s);
    // The menu is the URL list's own, with "Discover..." for row 1's web address.
    QVERIFY(MenuCaptions(window).contains(u"Discover..."_s));
    window->SharedCMM()->close();
    // The group list's menu is requested through its signal directly, at a point near the list's
    // top-left corner.
    Q_EMIT groupList->customContextMenuRequested(QPoint(1, 1));
    QCOMPARE(MenuCaptions(window).first(), u"New Smart Group..."_s);
    window->SharedCMM()->close();
}

void TestWorkplaceCommands::copyFromTheURLList_data() {
    QTest::addColumn<QList<int>>("clicked"); // rows clicked, the first plainly, the others with Ctrl
    QTest::addColumn<int>("column");         // the column clicked in
    QTest::addColumn<QString>("copied");     // what the clipboard holds afterwards
    QTest::newRow("one row, on its title") << QList<int>{1} << 1 << u"http://host/1"_s;
    QTest::newRow("one row, on its icon") << QList<int>{2} << 0 << u"http://host/2"_s;
    // Rows clicked as 3, 0, 2 are copied in list order, one address per line.
    QTest::newRow("three rows, one a line, in list order")
        << QList<int>{3, 0, 2} << 2 << u"http://host/0\nhttp://host/2\nhttp://host/3"_s;
    QTest::newRow("no row: the clipboard keeps its text") << QList<int>{} << 1 << u"kept"_s;
}

// Ctrl+C in the URL list copies the selected rows' URLs, whatever cell was clicked, and never empties the
// clipboard.
void TestWorkplaceCommands::copyFromTheURLList() {
    QFETCH(QList<int>, clicked);
    QFETCH(int, column);
    QFETCH(QString, copied);
    WorkplaceWindow* window = Open(Store(NumberedAddresses(4)));
    // Row texts are set before UpdateAllViews redraws the list, so the clipboard shows whether the
    // address or a cell's text was copied.
    for (int row = 0; row < 4; ++row)
        window->GetURLManager()->GetUrlUsingIndex(row)->SetProperty(u"3"_s,
                                                                    u"Title "_s + QString::number(row));
    window->UpdateAllViews();
    auto* list = window->findChild<QAbstractItemView*>(u"URLListBox"_s);
    // A sentinel text that a copy with no rows must leave in place.
    QGuiApplication::clipboard()->setText(u"kept"_s);
    list->setFocus();
    list->selectionModel()->clearSelection();
    for (qsizetype i = 0; i < clicked.size(); ++i) {
        const QPoint cell = list->visualRect(window->URLModel()->index(clicked.at(i), column)).center();
        // The first click is plain and replaces the selection; later ones hold Ctrl and add to it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, i == 0 ? Qt::NoModifier : Qt::ControlModifier,
                          cell);
    }
    // Checks that the clicks built the intended selection before copying.
    QCOMPARE(window->SelCount(), int(clicked.size()));
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
}

void TestWorkplaceCommands::openURL_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("answer"); // what is typed; a null text presses Cancel
    QTest::addColumn<QString>("label");  // the label the prompt showed; empty: no prompt
    QTest::addColumn<QStringList>("opened");
    const QString search = u"http://search.example.com/?q=[Search term]&lang=en"_s;
    // The text between the brackets, "Search term", labels the prompt, and the answer replaces the
    // brackets together with their content.
    QTest::newRow("placeholder") << search << u"cats"_s << u"Search term"_s
                                 << QStringList{u"http://search.example.com/?q=cats&lang=en"_s};
    // The typed text goes in as typed; the space is not percent-encoded.
    QTest::newRow("two words, unencoded") << search << u"big cats"_s << u"Search term"_s
                                          << QStringList{u"http://search.example.com/?q=big cats&lang=en"_s};
    // Only the first bracket pair is filled; "[b]" stays in the URL.
    QTest::newRow("second placeholder stays") << u"http://x.example.com/[a]/[b]"_s << u"one"_s << u"a"_s
                                              << QStringList{u"http://x.example.com/one/[b]"_s};
    // Empty brackets and an unclosed bracket are not placeholders, so the URL opens unchanged with
    // no prompt.
    QTest::newRow("empty brackets: no prompt") << u"http://x.example.com/[]"_s << QString() << QString()
                                               << QStringList{u"http://x.example.com/[]"_s};
    QTest::newRow("no closing bracket: unchanged")
        << u"http://x.example.com/[open"_s << QString() << QString()
        << QStringList{u"http://x.example.com/[open"_s};
    QTest::newRow("cancel") << search << QString() << u"Search term"_s << QStringList();
    // OK with an empty field opens nothing, the same as Cancel.
    QTest::newRow("OK on an empty field") << search << u""_s << u"Search term"_s << QStringList();
    QTest::newRow("mail") << u"mailto:kim@example.com"_s << QString() << QString()
                          << QStringList{u"mailto:kim@example.com"_s};
    QTest::newRow("chat") << u"aim:goim?screenname=kim"_s << QString() << QString()
                          << QStringList{u"aim:goim?screenname=kim"_s};
}

void TestWorkplaceCommands::openURL() {
    QFETCH(QString, address);
    QFETCH(QString, answer);
    QFETCH(QString, label);
    QFETCH(QStringList, opened);
    QString shownLabel;
    // Records the prompt's label and checks that its value starts empty. Then it either types text
    // and cancels, which must leave nothing to open, or types the answer and confirms.
    VmModalAnswer<ValueRequestWindow> prompter([&](ValueRequestWindow& prompt) {
        shownLabel = prompt.findChild<QLabel*>(u"ValueNameField"_s)->text();
        QVERIFY(prompt.GetValue().isEmpty());
        if (answer.isNull()) {
            prompt.findChild<QLineEdit*>(u"ValueField"_s)->setText(u"typed, then cancelled"_s);
            prompt.PushButton2_Action();
        } else {
            prompt.findChild<QLineEdit*>(u"ValueField"_s)->setText(answer);
            prompt.PushButton1_Action();
        }
    });
    WorkplaceWindow* window = Open(Store({address}));
    SelectURLRows(window, {0});
    window->HandleCMAction(u"Open (e.g. in Browser)"_s);
    QCOMPARE(shownLabel, label);
    QStringList openedTexts;
    for (const QUrl& url : myScene->opener.Opened())
        openedTexts << url.toString();
    QCOMPARE(openedTexts, opened);
    QVERIFY(myScene->dialogs.Shown().isEmpty());
    // The prompt is gone after each use.
    for (QWidget* widget : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<ValueRequestWindow*>(widget));
}

void TestWorkplaceCommands::openFileLinks() {
    QTemporaryDir dir;
    // Writes a one-byte file, sets the owner's execute bit when asked, and returns the file's URL.
    const auto makeFile = [&dir](const QString& name, bool executable) {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write("x");
        file.close();
        if (executable)
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        return VmTools::FolderItemToURL(QFileInfo(file.fileName()));
    };
    const QString document = makeFile(u"notes.txt"_s, false);
    QString shouting = document;
    // The scheme in capitals still names a local file and opens the same notes.
    shouting.replace(0, 5, u"FILE:"_s);
    const QStringList addresses{document,
                                shouting,
                                makeFile(u"tool.sh"_s, true),
                                makeFile(u"app.desktop"_s, false),
                                u"file:///Volumes/Gone/x.txt"_s,
                                u"news:comp.lang"_s};
    WorkplaceWindow* window = Open(Store(addresses));
    // Opens rows 0 to 4: the two notes links, the script, the launcher and the missing volume; row
    // 5 waits for the scripted dialog.
    for (int row = 0; row < 5; ++row)
        window->OpenURL(row);
    // A program or a launcher is shown in its folder, never run.
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(dir.path()).absoluteFilePath());
    const QUrl notes = QUrl::fromLocalFile(QFileInfo(dir.filePath(u"notes.txt"_s)).absoluteFilePath());
    QCOMPARE(myScene->opener.Opened(), (QList<QUrl>{notes, notes, folder, folder}));
    // The unmounted volume is named.
    QCOMPARE(myScene->dialogs.Shown().size(), 1);
    QCOMPARE(myScene->dialogs.Shown().at(0).message,
             u"Sorry, Vorl failed to find the local file denoted by the 'file://' URL.\r\r"
             u"This might be due to strange characters in the file name or a volume, which is no longer "
             u"available. \rYou might want to mount the volume and try again.\r\rName of volume: 'Gone'"_s);
    // An unfamiliar scheme asks first.
    myScene->dialogs.ScriptAnswer(VmDialogButton::Cancel);
    window->OpenURL(5);
    QCOMPARE(myScene->dialogs.Shown().size(), 2);
    QCOMPARE(myScene->opener.Opened().size(), 4);
    window->OpenURL(5);
    QCOMPARE(myScene->dialogs.Shown().size(), 3);
    QCOMPARE(myScene->opener.Opened().last(), QUrl(u"news:comp.lang"_s));
    // Rows outside the list open nothing, and the opener still holds five URLs.
    window->OpenURL(-1);
    window->OpenURL(99);
    QCOMPARE(myScene->opener.Opened().size(), 5);
}

void TestWorkplaceCommands::openingWhatNothingOpens_data() {
    QTest::addColumn<QString>("address"); // "FILE" stands for a file that exists
    QTest::addColumn<QString>("kind");
    QTest::newRow("web page") << u"http://host/page.html"_s << u"web pages"_s;
    QTest::newRow("mail") << u"mailto:someone@host.example"_s << u"e-mail addresses"_s;
    QTest::newRow("chat") << u"aim:goim?screenname=someone"_s << u"\"aim:\" links"_s;
    QTest::newRow("file") << u"FILE"_s << u"files"_s;
}

// With no browser and no desktop opener installed, a double-click on a URL says that it could not be opened
// and why, instead of saying nothing.
void TestWorkplaceCommands::openingWhatNothingOpens() {
    if (QGuiApplication::platformName() != u"xcb")
        QSKIP("the desktop's way of opening URLs needs a desktop platform (run-with-xvfb)");
    QFETCH(QString, address);
    QFETCH(QString, kind);
    QTemporaryDir dir;
    // opened is the URL text the explanation must end with; for a file it is the QUrl form of the
    // path, not the URL stored in the row.
    QString opened = address;
    if (address == u"FILE") {
        QFile file(dir.filePath(u"notes.txt"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        address = VmTools::FolderItemToURL(QFileInfo(file.fileName()));
        opened = QUrl::fromLocalFile(file.fileName()).toString();
    }
    // A machine without xdg-open, a browser or a desktop's own opener.
    const QByteArray path = qgetenv("PATH");
    // PATH is pointed at the empty temporary folder so that no opener program can be found, and
    // the browser variables are unset.
    qputenv("PATH", dir.path().toUtf8());
    for (const char* variable : {"BROWSER", "DEFAULT_BROWSER", "XDG_CURRENT_DESKTOP"})
        qunsetenv(variable);
    // Replace(nullptr) takes out the recording opener so that the real opening path runs; the
    // previous opener is kept and put back after the clicks.
    VmUrlOpener* recorder = VmUrlOpener::Replace(nullptr);
    WorkplaceWindow* window = Open(Store({address}));
    auto* list = window->findChild<QAbstractItemView*>(u"URLListBox"_s);
    const QPoint row = list->visualRect(window->URLModel()->index(0, 1)).center();
    // The single click selects the row, and the double click then opens it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row);
    VmUrlOpener::Replace(recorder);
    // PATH is restored before any comparison, because a failed QCOMPARE returns from the function
    // at once.
    qputenv("PATH", path);
    QCOMPARE(myScene->dialogs.Shown().size(), 1);
    const VmDialogRequest shown = myScene->dialogs.Shown().constFirst();
    QCOMPARE(shown.message, u"Sorry, Vorl could not open the URL."_s);
    QVERIFY2(shown.explanation.startsWith(u"No program on this computer opens "_s + kind + u':'),
             qPrintable(shown.explanation));
    QVERIFY2(shown.explanation.contains(u"xdg-open"_s), qPrintable(shown.explanation));
    QVERIFY2(shown.explanation.endsWith(u"URL: "_s + opened), qPrintable(shown.explanation));
}

void TestWorkplaceCommands::peerReload_data() {
    // The window reads within a budget of its own that takes that many links; -1: a window made as the
    // program makes it, with the program's budget.
    QTest::addColumn<qint64>("maxLinks");
    QTest::addColumn<bool>("collection");
    QTest::addColumn<QString>("says");
    // -1 passes no budget, so the window uses the program's own.
    QTest::newRow("a collection") << qint64(-1) << true << QString();
    // A budget of 2 just holds the peer's two links; the budget of 1 below is broken, and the
    // message states both numbers.
    QTest::newRow("a collection within the window's budget") << qint64(2) << true << QString();
    // The window says which limit the peer's texts broke, and what they hold against it.
    QTest::newRow("beyond the budget")
        << qint64(1) << true
        << u"The shared collection of alpha is not available.\n"_s +
               u"This collection is too large to be opened from the network: "_s +
               u"Vorl opens at most 1 links from there; it holds 2."_s;
    // The texts stay "<plist>" and "not a collection", which cannot be read as a collection.
    QTest::newRow("no collection") << qint64(-1) << false
                                   << u"The shared collection of alpha is not available."_s;
}

void TestWorkplaceCommands::peerReload() {
    QFETCH(qint64, maxLinks);
    QFETCH(bool, collection);
    QFETCH(QString, says);
    QString urls = u"<plist>"_s;
    QString categories = u"not a collection"_s;
    if (collection)
        Store({u"http://peer/a"_s, u"http://peer/b"_s}, {{u"Peer group"_s, u"peer"_s}})
            ->SaveToString(urls, categories);
    // Only alpha has texts; beta's peer has none.
    myScene->services.peerTexts.insert(u"alpha"_s, {urls, categories});
    std::optional<VmDocumentBudget> budget;
    if (maxLinks >= 0) {
        budget.emplace();
        budget->maxLinks = maxLinks;
    }
    // alpha gets the budget when one was made; beta gets none.
    WorkplaceWindow* alpha = Open(nullptr, u"alpha"_s, budget);
    WorkplaceWindow* beta = Open(nullptr, u"beta"_s);
    QSignalSpy read(alpha, &WorkplaceWindow::PeerTextsRead);
    // Both windows are told that data arrived.
    for (WorkplaceWindow* window : {alpha, beta})
        window->HandleCMAction(u"kAction_URLDataAvailable"_s);
    // The texts are read off the window's thread; the window says meanwhile that they are loading.
    auto* busy = alpha->findChild<QWidget*>(u"RemoteBusyBar"_s);
    // The busy bar shows while the read runs and is hidden once PeerTextsRead arrives.
    QVERIFY(busy->isVisible());
    // Waits for alpha to finish reading, for at most QSignalSpy's default of five seconds.
    QVERIFY(read.wait());
    // The signal's first argument is true exactly when no message is expected.
    QCOMPARE(read.constFirst().constFirst().toBool(), says.isEmpty());
    QVERIFY(!busy->isVisible());
    auto* status = alpha->findChild<QLabel*>(u"RemoteStatusText"_s);
    if (says.isEmpty()) {
        QVERIFY(!status->isVisible());
        QCOMPARE(Addresses(*alpha->GetURLManager()), (QStringList{u"http://peer/a"_s, u"http://peer/b"_s}));
        QCOMPARE(alpha->URLModel()->rowCount(), 2);
    } else {
        // A failed read shows the status text, which begins with the expected message and may go
        // on after it.
        QVERIFY(status->isVisible());
        QVERIFY2(status->text().startsWith(says), qPrintable(status->text()));
        // A failed read leaves alpha's store empty.
        QVERIFY(alpha->GetURLManager()->URLs().isEmpty());
    }
    // The window title names the peer in both outcomes.
    QVERIFY(alpha->windowTitle().endsWith(u" @ alpha"_s));
    // The other window waits for its own peer's texts: nothing loaded, nothing reported; a peer's text is
    // never reported in a message box.
    QVERIFY(beta->GetURLManager()->URLs().isEmpty());
    // beta never made a busy bar at all.
    QVERIFY(!beta->findChild<QWidget*>(u"RemoteBusyBar"_s));
    QVERIFY(myScene->dialogs.Shown().isEmpty());
}

void TestWorkplaceCommands::drawerEditsItsOwnWindow() {
    WorkplaceWindow* first = Open(Store(NumberedAddresses(3)));
    WorkplaceWindow* second = Open(Store({u"http://second/"_s}));
    // The default workplace is the first window, yet the second window's drawer must edit the
    // second window's selected record.
    myScene->host.defaultWorkplace = first;
    SelectURLRows(first, {0});
    SelectURLRows(second, {0});
    // The drawer is toggled on the second window only.
    second->ToogleDrawer();
    QString edited;
    // Reads the address the editor opened with and cancels, so nothing is changed.
    VmModalAnswer<URLEdWindow> answer([&edited](URLEdWindow& editor) {
        edited = editor.findChild<QLineEdit*>(u"URLField"_s)->text();
        editor.CancelEdit();
    });
    second->DrawerWindow()->findChild<QToolButton*>(u"EditButton"_s)->click();
    QCOMPARE(edited, u"http://second/"_s);
}

VORL_TEST_MAIN(TestWorkplaceCommands)
#include "TestWorkplaceCommands.moc"
