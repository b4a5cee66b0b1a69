#include "collection_window/WorkplaceWindow.h"

#include "collection_window/SearchTypeChooser.h"
#include "collection_window/VmCategoryListModel.h"
#include "collection_window/VmShiftControl.h"
#include "collection_window/VmURLListModel.h"
#include "collection_window/WorkplaceDrawerWindow.h"
#include "model/VmPreferences.h"
#include "support/VmMemorySettings.h"
#include "support/VmModalAnswer.h"
#include "support/VmScriptedDialogs.h"
#include "support/VmTestPrograms.h"
#include "support/VmTestSupport.h"
#include "support/VmTestWorkplaceHost.h"
#include "support/VmWorkplaceFixture.h"
#include "support/VmX11TestTools.h"
#include "widgets/VmListView.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QWindow>

using namespace Qt::Literals::StringLiterals;

// The collection window: its layout and anchoring, title and buttons, the save prompt, selecting groups,
// searching, the drawer, the keys of its lists and its opening and closing work.
class TestWorkplaceWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void layoutAndAnchors();
    void title_data();
    void title();
    void buttons_data();
    void buttons();
    void remoteHidesAddAndDelete();
    void saveIfDirty_data();
    void saveIfDirty();
    void rebindCancelled();
    void closeKey();
    void selectingGroups();
    void searchAndSearchType();
    void selectionQueries();
    void drawer();
    void drawerStaysOnTheScreen_data();
    void drawerStaysOnTheScreen();
    void stripes();
    void listKeys();
    void homeAndEnd_data();
    void homeAndEnd();
    void openAndClose();
    void quittingFreezesLists();

private:
    std::unique_ptr<VmTestWorkplaceHost> myHost;
};

using VmWorkplaceFixture::Open;
using VmWorkplaceFixture::SelectGroupRow;
using VmWorkplaceFixture::SelectURLRows;

namespace {
using VmTestSupport::Link;

// What a window manager on a loaded machine, and the sanitizer build, may take to show a window or carry out
// a request.
constexpr int kWindowManagerWait = 30000;

// A collection of `count` web links, not dirty, with "All URLs" and the groups given (URL filter each).
std::unique_ptr<VmUrlManager> Store(int count, const QList<QPair<QString, QString>>& groups = {}) {
    auto store = std::make_unique<VmUrlManager>(false);
    for (int i = 0; i < count; ++i)
        store->SafeAppendUrl(Link(u"http://host/"_s + QString::number(i), u"Title "_s + QString::number(i)));
    for (const auto& group : groups)
        store->AddCategory(std::make_shared<VmCategory>(group.first, group.second, QString()));
    store->SaveToFile(QFileInfo(), true);
    return store;
}

template <typename T = QWidget> T* Control(QWidget* window, const char* name) {
    return window->findChild<T*>(QString::fromLatin1(name));
}

// The six buttons under the lists, left to right.
QList<bool> Buttons(QWidget* window, bool (QWidget::*state)() const) {
    QList<bool> states;
    for (const char* name : {"NewSGButton", "DeleteSGButton", "PropertiesSGButton", "NewURLButton",
                             "DeleteURLButton", "PropertiesURLButton"})
        states.append((Control(window, name)->*state)());
    return states;
}
} // namespace

void TestWorkplaceWindow::init() {
    myHost = std::make_unique<VmTestWorkplaceHost>();
}

void TestWorkplaceWindow::cleanup() {
    VmWorkplaceFixture::DeleteAllWorkplaces();
    myHost.reset();
}

void TestWorkplaceWindow::layoutAndAnchors() {
    WorkplaceWindow* window = Open(Store(3));
    QCOMPARE(window->objectName(), u"WorkplaceWindow"_s);
    QWidget* content = window->centralWidget();
    QCOMPARE(content->size(), QSize(582, 311));
    const QList<QPair<const char*, QRect>> layout{{"CatListBox", {0, 0, 212, 272}},
                                                  {"URLListBox", {224, 0, 358, 272}},
                                                  {"SplitterControl", {212, 0, 13, 272}},
                                                  {"NewSGButton", {9, 280, 22, 22}},
                                                  {"DeleteSGButton", {43, 280, 22, 22}},
                                                  {"PropertiesSGButton", {77, 280, 22, 22}},
                                                  {"SearchTypeField", {149, 280, 109, 22}},
                                                  {"SearchField", {270, 280, 190, 22}},
                                                  {"NewURLButton", {472, 280, 22, 22}},
                                                  {"DeleteURLButton", {506, 280, 22, 22}},
                                                  {"PropertiesURLButton", {540, 280, 22, 22}},
                                                  {"MainChasingArrows", {565, 277, 16, 16}},
                                                  {"DebugField", {111, 281, 122, 19}}};
    for (const auto& [name, rect] : layout)
        QCOMPARE(Control(window, name)->geometry(), rect);
    QCOMPARE(Control<QToolButton>(window, "NewSGButton")->toolTip(), u"New empty Collection"_s);
    QCOMPARE(Control<QToolButton>(window, "NewURLButton")->toolTip(), u"New empty Collection"_s);
    QCOMPARE(Control<QLineEdit>(window, "SearchField")->toolTip(), u"Filter"_s);
    QVERIFY(Control<QToolButton>(window, "PropertiesURLButton")->font().italic());
    QVERIFY(Control(window, "MainChasingArrows")->isHidden());
    QCOMPARE(Control<VmFlatListView>(window, "URLListBox")->header()->sectionSize(0), 50);
    QCOMPARE(Control<VmFlatListView>(window, "URLListBox")->header()->sectionSize(1), 200);

    // 100 wider and 50 higher: each control keeps its distance to the edges it is tied to.
    window->resize(window->width() + 100, window->height() + 50);
    QTRY_COMPARE(content->size(), QSize(682, 361));
    QCOMPARE(Control(window, "CatListBox")->geometry(), QRect(0, 0, 212, 322));
    QCOMPARE(Control(window, "URLListBox")->geometry(), QRect(224, 0, 458, 322));
    QCOMPARE(Control(window, "SplitterControl")->geometry(), QRect(212, 0, 13, 322));
    QCOMPARE(Control(window, "NewSGButton")->geometry(), QRect(9, 330, 22, 22));
    QCOMPARE(Control(window, "SearchField")->geometry(), QRect(370, 330, 190, 22));
    QCOMPARE(Control(window, "PropertiesURLButton")->geometry(), QRect(640, 330, 22, 22));
    QCOMPARE(Control(window, "DebugField")->geometry(), QRect(111, 331, 122, 19));
    QCOMPARE(window->minimumSize().width(), 515);
}

void TestWorkplaceWindow::title_data() {
    QTest::addColumn<int>("links");
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("document");
    QTest::addColumn<bool>("dirty");
    QTest::addColumn<QString>("title");

    QTest::newRow("local, empty, no document")
        << 0 << u""_s << u""_s << false << u" Collection : Smart Group Empty  [ unsaved ]"_s;
    QTest::newRow("local, no document, dirty")
        << 2 << u""_s << u""_s << true << u"Collection : 2 : URLs in Smart Group  [ unsaved ]"_s;
    QTest::newRow("local, document, clean") << 3 << u""_s << u"/tmp/links.tvr"_s << false
                                            << u"Collection : 3 : URLs in Smart Group  [ links.tvr ]"_s;
    QTest::newRow("local, document, dirty")
        << 1 << u""_s << u"/tmp/links.tvr"_s << true
        << u"Collection : 1 : URLs in Smart Group  [ links.tvr / unsaved ]"_s;
    QTest::newRow("remote") << 0 << u"Ann's Mac"_s << u"/tmp/links.tvr"_s << true
                            << u" Remote collection : Smart Group Empty @ Ann's Mac"_s;
}

void TestWorkplaceWindow::title() {
    QFETCH(int, links);
    QFETCH(QString, site);
    QFETCH(QString, document);
    QFETCH(bool, dirty);
    if (!document.isEmpty())
        myHost->openFile = QFileInfo(document);
    WorkplaceWindow* window = Open(Store(links), site);
    if (dirty)
        window->GetURLManager()->SetDirty();
    window->UpdateButtons();
    QTEST(window->windowTitle(), "title");
}

void TestWorkplaceWindow::buttons_data() {
    QTest::addColumn<int>("groupRow");
    QTest::addColumn<QList<int>>("urlRows");
    QTest::addColumn<QList<bool>>("enabled");
    // NewSG, DeleteSG, PropertiesSG, NewURL, DeleteURL, PropertiesURL
    QTest::newRow("group, no URL") << 0 << QList<int>{} << QList<bool>{true, true, true, true, false, false};
    QTest::newRow("group, one URL") << 0 << QList<int>{1} << QList<bool>{true, true, true, true, true, true};
    QTest::newRow("two URLs") << 0 << QList<int>{0, 2} << QList<bool>{true, true, true, true, true, false};
    QTest::newRow("folder row") << 1 << QList<int>{} << QList<bool>{true, false, false, true, false, false};
    QTest::newRow("no group row") << -1 << QList<int>{}
                                  << QList<bool>{true, false, false, true, false, false};
}

void TestWorkplaceWindow::buttons() {
    QFETCH(int, groupRow);
    QFETCH(QList<int>, urlRows);
    WorkplaceWindow* window = Open(Store(4, {{u"Web/All"_s, u"http"_s}}));
    SelectGroupRow(window, groupRow);
    SelectURLRows(window, urlRows);
    window->UpdateButtons();
    QTEST(Buttons(window, &QWidget::isEnabled), "enabled");
}

void TestWorkplaceWindow::remoteHidesAddAndDelete() {
    WorkplaceWindow* window = Open(Store(4), u"peer"_s);
    // A peer's copy starts empty.
    QCOMPARE(window->GetURLManager()->GetNrOfURLs(), -1);
    QCOMPARE(window->GetURLManager()->GetNrOfCategories(), -1);
    QCOMPARE(Buttons(window, &QWidget::isVisible), (QList<bool>{false, false, true, false, false, true}));
}

void TestWorkplaceWindow::saveIfDirty_data() {
    QTest::addColumn<bool>("dirty");
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("document");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saveSucceeds");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("saves");
    QTest::addColumn<bool>("closed");

    const int ok = int(VmDialogButton::Action), cancel = int(VmDialogButton::Cancel),
              dontSave = int(VmDialogButton::Alternate);
    QTest::newRow("clean: no question") << false << u""_s << u""_s << ok << true << u""_s << 0 << true;
    QTest::newRow("remote: no question") << true << u"peer"_s << u""_s << ok << true << u""_s << 0 << true;
    QTest::newRow("OK saves and closes") << true << u""_s << u"/tmp/mine.tvr"_s << ok << true
                                         << u"Save unsaved changes to file \"mine.tvr\"?"_s << 1 << true;
    QTest::newRow("OK, save not done: stays")
        << true << u""_s << u""_s << ok << false << u"Save unsaved changes to new file?"_s << 1 << false;
    QTest::newRow("Cancel keeps it open")
        << true << u""_s << u""_s << cancel << true << u"Save unsaved changes to new file?"_s << 0 << false;
    QTest::newRow("Don't save closes")
        << true << u""_s << u""_s << dontSave << true << u"Save unsaved changes to new file?"_s << 0 << true;
}

void TestWorkplaceWindow::saveIfDirty() {
    QFETCH(bool, dirty);
    QFETCH(QString, site);
    QFETCH(QString, document);
    QFETCH(int, answer);
    QFETCH(QString, message);
    QFETCH(bool, saveSucceeds);
    myHost->saveSucceeds = saveSucceeds;
    if (!document.isEmpty())
        myHost->openFile = QFileInfo(document);
    VmScriptedDialogs dialogs;
    dialogs.ScriptAnswer(VmDialogButton(answer));
    QPointer<WorkplaceWindow> window = Open(Store(2), site);
    if (dirty)
        window->GetURLManager()->SetDirty();
    window->close();
    QCOMPARE(dialogs.Shown().size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
        const VmDialogRequest& shown = dialogs.Shown().first();
        QCOMPARE(shown.message, message);
        QCOMPARE(
            shown.explanation,
            u"OK saves the changes. If you select Don't save, all unsaved changes will be lost. Cancel keeps them."_s);
        QCOMPARE(shown.actionCaption, u"OK"_s);
        QCOMPARE(shown.cancelCaption, u"Cancel"_s);
        QCOMPARE(shown.alternateCaption, u"Don't save"_s);
    }
    QTEST(myHost->saves, "saves");
    QFETCH(bool, closed);
    if (closed) {
        QTRY_VERIFY(window.isNull());
    } else {
        QVERIFY(window->isVisible());
        QVERIFY(window->GetURLManager()->IsDirty());
    }
}

void TestWorkplaceWindow::rebindCancelled() {
    VmScriptedDialogs dialogs;
    WorkplaceWindow* window = Open(Store(2));
    VmUrlManager* before = window->GetURLManager();
    before->SetDirty();
    const QString title = window->windowTitle();
    dialogs.ScriptAnswer(VmDialogButton::Cancel);
    QVERIFY(!window->InitWorkplace(nullptr, QString(), true));
    QCOMPARE(window->GetURLManager(), before);
    QCOMPARE(window->windowTitle(), title);
    // "Don't save" binds a new collection, which shows after the caller's refresh.
    dialogs.ScriptAnswer(VmDialogButton::Alternate);
    QVERIFY(window->InitWorkplace(nullptr, QString(), true));
    QVERIFY(window->GetURLManager() != before);
    QVERIFY(window->GetURLManager()->GetNrOfCategories() > 0);
    QCOMPARE(window->CurrentCategoryName(), window->GetURLManager()->GetFirstCategoryName());
}

void TestWorkplaceWindow::closeKey() {
    VmScriptedDialogs dialogs;
    QPointer<WorkplaceWindow> window = Open(Store(1));
    QPointer<WorkplaceWindow> other = Open(Store(1));
    window->GetURLManager()->SetDirty();
    // Not in front: the key is not the window's.
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(dialogs.Shown().size(), 0);
    QVERIFY(window);

    window->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), window.data());
    dialogs.ScriptAnswer(VmDialogButton::Cancel);
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(dialogs.Shown().size(), 1);
    QVERIFY(window && window->isVisible());
    // "Don't save" closes it, asked once.
    dialogs.ScriptAnswer(VmDialogButton::Alternate);
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(dialogs.Shown().size(), 2);
    QTRY_VERIFY(window.isNull());
    QVERIFY(other);
}

void TestWorkplaceWindow::selectingGroups() {
    WorkplaceWindow* window =
        Open(Store(6, {{u"Odd/One"_s, u"/1,/3"_s}, {u"Odd/Five"_s, u"/5"_s}, {u"Zero"_s, u"/0"_s}}));
    QAbstractItemModelTester groupTester(window->CategoryModel());
    QAbstractItemModelTester urlTester(window->URLModel());
    auto* groups = Control<VmListView>(window, "CatListBox");
    QCOMPARE(window->CategoryModel()->rowCount(), 3);
    QCOMPARE(window->CurrentCategoryName(), u"All URLs"_s);
    QCOMPARE(window->URLModel()->rowCount(), 6);

    // A folder row shows every group of the folder, each link once.
    SelectGroupRow(window, 1);
    QCOMPARE(window->CurrentCategoryName(), u"Odd/"_s);
    QCOMPARE(window->URLModel()->rowCount(), 3);
    QCOMPARE(window->ListIndex(), 0);
    QVERIFY(window->windowTitle().startsWith(u"Collection : 3 : URLs in Smart Group"_s));

    // A child row shows its own group; the rebuild that follows makes its folder current again.
    groups->expand(window->CategoryModel()->index(1, 0));
    groups->selectionModel()->setCurrentIndex(
        window->CategoryModel()->index(1, 0, window->CategoryModel()->index(1, 0)),
        QItemSelectionModel::ClearAndSelect);
    QCOMPARE(window->CurrentCategoryName(), u"Odd/Five"_s);
    QCOMPARE(window->URLModel()->rowCount(), 1);
    QVERIFY(window->HasCatFolderNamed(u"five"_s));
    window->UpdateAllViews();
    QCOMPARE(window->CurrentCategoryName(), u"Odd/"_s);
    QVERIFY(!groups->isExpanded(window->CategoryModel()->index(1, 0)));
    QVERIFY(!window->HasCatFolderNamed(u"five"_s));
    QVERIFY(window->HasCatFolderNamed(u"ZERO"_s));

    SelectGroupRow(window, 2);
    QCOMPARE(window->URLModel()->rowCount(), 1);
    QCOMPARE(window->GetSelectedURL()->GetProperty(u"1"_s), u"http://host/0"_s);
}

void TestWorkplaceWindow::searchAndSearchType() {
    VmPreferences preferences;
    preferences.SetProperty(u"Tovrin_SearchType"_s, VmValue(qint32(0)));
    myHost->preferences = &preferences;
    auto store = Store(0);
    store->SafeAppendUrl(Link(u"http://a.example/news"_s, u"Daily news"_s, u"apple, macintosh"_s));
    store->SafeAppendUrl(Link(u"http://b.example/NEWS"_s, u"Weather"_s, u"pc"_s));
    WorkplaceWindow* window = Open(std::move(store));
    auto* label = Control<QLabel>(window, "SearchTypeField");
    auto* field = Control<QLineEdit>(window, "SearchField");
    QCOMPARE(label->text(), u"URL:"_s);

    QTest::keyClicks(field, u"a.e"_s);
    QCOMPARE(window->URLModel()->rowCount(), 1);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Backspace);
    QCOMPARE(window->URLModel()->rowCount(), 2);
    field->clear();
    QTest::keyClicks(field, u"news"_s);
    QCOMPARE(window->URLModel()->rowCount(), 2);
    QCOMPARE(window->windowTitle(), u"Collection : 2 : URLs in Smart Group  [ unsaved ]"_s);

    // The chooser's middle button is the title.
    QList<bool> pressedWhenShown;
    VmModalAnswer<SearchTypeChooser> answer([&pressedWhenShown](SearchTypeChooser& chooser) {
        for (int index = 0; index < 3; ++index)
            pressedWhenShown.append(chooser.Button(index)->isChecked());
        QCOMPARE(chooser.Button(1)->text(), u"Title:"_s);
        chooser.Button(1)->click();
    });
    QTest::mouseClick(label, Qt::LeftButton);
    QCOMPARE(answer.Answered(), 1);
    QCOMPARE(pressedWhenShown, (QList<bool>{true, false, false}));
    QCOMPARE(label->text(), u"Title:"_s);
    QCOMPARE(window->SearchType(), 1);
    QCOMPARE(preferences.GetProperty(u"Tovrin_SearchType"_s).ToInteger(), 1);
    QCOMPARE(window->URLModel()->rowCount(), 1);
    QCOMPARE(window->URLModel()->URLAt(0)->GetProperty(u"3"_s), u"Daily news"_s);

    // A sheet closed without a click (Escape) keeps the search type.
    VmModalAnswer<SearchTypeChooser> answer2(
        [](SearchTypeChooser& chooser) { QTest::keyClick(&chooser, Qt::Key_Escape); });
    window->ChooseSearchType();
    QCOMPARE(label->text(), u"Title:"_s);
    QCOMPARE(window->SearchType(), 1);
    QCOMPARE(preferences.GetProperty(u"Tovrin_SearchType"_s).ToInteger(), 1);

    // Hovering makes the label bold.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(label, &enter);
    QVERIFY(label->font().bold());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(label, &leave);
    QVERIFY(!label->font().bold());

    // A new window reads the stored type; tags find "mac" in "apple, macintosh".
    preferences.SetProperty(u"Tovrin_SearchType"_s, VmValue(qint32(2)));
    auto tagged = Store(0);
    tagged->SafeAppendUrl(Link(u"http://a.example/x"_s, u"X"_s, u"apple, macintosh"_s));
    WorkplaceWindow* second = Open(std::move(tagged));
    QCOMPARE(Control<QLabel>(second, "SearchTypeField")->text(), u"Tag:"_s);
    Control<QLineEdit>(second, "SearchField")->setText(u"MAC"_s);
    QCOMPARE(second->URLModel()->rowCount(), 1);
    Control<QLineEdit>(second, "SearchField")->setText(u"zzz"_s);
    QCOMPARE(second->URLModel()->rowCount(), 0);
    QCOMPARE(second->windowTitle(), u" Collection : Smart Group Empty  [ unsaved ]"_s);
    QVERIFY(!Control(second, "DeleteURLButton")->isEnabled());

    // Another type than 0, 1 and 2 leaves the label and filters nothing.
    second->SetSearchTypeFieldByID(-1);
    QCOMPARE(Control<QLabel>(second, "SearchTypeField")->text(), u"Tag:"_s);

    // The window may go while its chooser is up: nothing is read from it afterwards.
    QPointer<WorkplaceWindow> gone = second;
    VmModalAnswer<SearchTypeChooser> answer3([&gone](SearchTypeChooser& chooser) {
        const QPointer<SearchTypeChooser> sheet = &chooser;
        delete gone.data();
        // The sheet goes with its window; were it left, its click would have to change nothing.
        if (sheet)
            sheet->Button(0)->click();
    });
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(Control<QLabel>(second, "SearchTypeField"), &press);
    QVERIFY(gone.isNull());
    QCOMPARE(preferences.GetProperty(u"Tovrin_SearchType"_s).ToInteger(), 2);
}

void TestWorkplaceWindow::selectionQueries() {
    auto store = Store(10);
    store->SafeAppendUrl(Link(u"mailto:a@b.c"_s));
    WorkplaceWindow* window = Open(std::move(store));
    // Opening selects the first row of the first group.
    QCOMPARE(window->ListIndex(), 0);
    SelectURLRows(window, {});
    QVERIFY(!window->IsURLSelected());
    QVERIFY(!window->GetSelectedURL());
    SelectURLRows(window, {2, 7});
    QVERIFY(window->IsURLSelected());
    QVERIFY(window->IsAnyURLSelected());
    QVERIFY(window->IsMultipleURLsSelected());
    QCOMPARE(window->ListIndex(), 2);
    QCOMPARE(window->SelCount(), 2);
    QCOMPARE(window->GetSelectedURL(), window->URLModel()->URLAt(7));
    QVERIFY(window->IsAnySelectedURLDownloadable());
    SelectURLRows(window, {10});
    QVERIFY(!window->IsMultipleURLsSelected());
    QVERIFY(!window->IsAnySelectedURLDownloadable());
    // A refill leaves no row selected.
    window->UpdateURLView();
    QVERIFY(!window->IsAnyURLSelected());
}

void TestWorkplaceWindow::drawer() {
    auto store = Store(5);
    store->GetUrlUsingIndex(3)->SetProperty(u"2"_s, u"http://found.on/"_s);
    store->GetUrlUsingIndex(3)->SetProperty(u"4"_s, u"tag one"_s);
    WorkplaceWindow* window = Open(std::move(store));
    WorkplaceWindow* other = Open(Store(1));
    window->UpdateURLView();
    window->ToogleDrawer();
    QPointer<WorkplaceDrawerWindow> drawer = window->DrawerWindow();
    QVERIFY(drawer);
    // The window's height less 16, but never less than the drawer's rows need.
    QCOMPARE(drawer->height(), 344);
    QCOMPARE(drawer->y(), window->geometry().y());
    QCOMPARE(drawer->x(), window->frameGeometry().right() + 1);
    const QStringList fields{u"TitleField"_s, u"URLField"_s, u"LastDownloadField"_s, u"KeywordsField"_s,
                             u"RelatedToField"_s};
    const auto texts = [&] {
        QStringList shown;
        for (const QString& field : fields)
            shown.append(drawer->findChild<QLabel*>(field)->text());
        return shown;
    };
    QCOMPARE(texts(), QStringList(5, u"-"_s));
    QVERIFY(!drawer->findChild<QToolButton*>(u"EditButton"_s)->isEnabled());

    // Three rows: the one nearest the end shows.
    SelectURLRows(window, {0, 3, 1});
    QCOMPARE(texts(), (QStringList{u"Title 3"_s, u"http://host/3"_s, u"Never"_s, u"tag one"_s,
                                   u"http://found.on/"_s}));
    QVERIFY(drawer->findChild<QToolButton*>(u"EditButton"_s)->isEnabled());

    // Each window has its own drawer.
    other->ToogleDrawer();
    QVERIFY(other->DrawerWindow() && other->DrawerWindow() != drawer);
    window->ToogleDrawer();
    QTRY_VERIFY(drawer.isNull());
    QVERIFY(other->DrawerWindow());
    window->ToogleDrawer();
    QCOMPARE(window->DrawerWindow()->findChild<QLabel*>(u"TitleField"_s)->text(), u"Title 3"_s);
}

// Where the window stands on the screen ("left", "right" edge, "bottom left" or "bottom right" corner, as
// wide as the screen at its "top" or its "bottom", "maximised", or at the "content" geometry given), and
// where the drawer opens: beside the window where the screen has room, "below" or "above" it where the screen
// has room there, else "inside" the window over its URL list's rows, else where it covers the "least" of the
// window. Beside the window its top is at the top of the window's content, unless the drawer, taller than a
// low window, would then reach below the screen: its bottom is at the screen's bottom edge then. It covers
// none of the window's controls, the scroll bars included: over a list of 100,000 URLs the vertical one
// shows; where the drawer must cover something, it covers only the parts named in `covers`. It is as high as
// the window's content less 16 where it has room for that, as the window changes. Under a window manager too,
// which frames a maximised window otherwise than the drawer (openbox draws it without side borders),
// maximises and restores a window at a double click on its title bar.
void TestWorkplaceWindow::drawerStaysOnTheScreen_data() {
    QTest::addColumn<QString>("place");
    QTest::addColumn<QRect>("content");
    QTest::addColumn<int>("urls");
    QTest::addColumn<QString>("side");
    QTest::addColumn<QStringList>("covers");
    QTest::newRow("room on the right") << u"left"_s << QRect() << 1 << u"right"_s << QStringList();
    QTest::newRow("at the screen's right edge") << u"right"_s << QRect() << 1 << u"left"_s << QStringList();
    QTest::newRow("maximised") << u"maximised"_s << QRect() << 1 << u"inside"_s << QStringList();
    QTest::newRow("maximised over 100,000 URLs")
        << u"maximised"_s << QRect() << 100000 << u"inside"_s << QStringList();
    QTest::newRow("low window at the bottom left corner")
        << u"bottom left"_s << QRect() << 1 << u"right"_s << QStringList();
    QTest::newRow("low window at the bottom right corner")
        << u"bottom right"_s << QRect() << 1 << u"left"_s << QStringList();
    QTest::newRow("as wide as the screen at its top")
        << u"top"_s << QRect() << 1 << u"below"_s << QStringList();
    QTest::newRow("as wide as the screen and low at its bottom")
        << u"bottom"_s << QRect() << 1 << u"above"_s << QStringList();
    // Neither above nor below the window is there room for the drawer's least height, nor in the rows: it
    // hangs from the rows through the empty stretch between the buttons under the lists, over the window's
    // bottom edge.
    QTest::newRow("as wide as the screen, 400 high, mid-screen")
        << u"content"_s << QRect(4, 200, 1270, 400) << 100000 << u"least"_s << QStringList{u"frame"_s};
    // No room beside the window either, nor a stretch between the buttons as wide as the drawer: some of the
    // window is covered wherever the drawer goes, the column headings rather than any control.
    QTest::newRow("no place covers none of the window")
        << u"content"_s << QRect(190, 200, 900, 400) << 100000 << u"least"_s << QStringList{u"headings"_s};
}

void TestWorkplaceWindow::drawerStaysOnTheScreen() {
    QFETCH(QString, place);
    QFETCH(QRect, content);
    QFETCH(int, urls);
    QFETCH(QString, side);
    QFETCH(QStringList, covers);
    WorkplaceWindow* window = Open(Store(urls));
    QVERIFY(QTest::qWaitForWindowExposed(window, kWindowManagerWait));
    const QRect area = window->screen()->availableGeometry();
    // The drawer is taller than the lowest window it belongs to.
    const bool low = place.startsWith(u"bottom"_s);
    const bool wide = place == u"top"_s || place == u"bottom"_s;
    const QMargins margins = window->windowHandle()->frameMargins();
    const QSize size(wide ? area.width() - margins.left() - margins.right() : area.width() / 2,
                     low ? window->minimumHeight() : area.height() / (wide ? 3 : 2));
    // The frames as the window system has them now: a widget's own copy of its frame is brought up to date
    // only when it moves or resizes, and a window manager may change the frame after that (openbox takes the
    // side borders off a maximised window).
    const auto frameOf = [](const QWidget* shown) {
        return shown->windowHandle()->frameGeometry();
    };
    const bool x11 = QGuiApplication::platformName() == u"xcb"_s;
    // Maximised and restored as the user does it, where a window manager does it.
    const auto toggleMaximised = [&] {
        if (!x11) {
            window->setWindowState(window->windowState() ^ Qt::WindowMaximized);
            return true;
        }
        const QRect frame = frameOf(window);
        const QString x = QString::number(frame.center().x());
        const QString y = QString::number(frame.top() + window->windowHandle()->frameMargins().top() / 2);
        return VmX11TestTools::XDo(
            {u"mousemove"_s, x, y, u"click"_s, u"--repeat"_s, u"2"_s, u"--delay"_s, u"80"_s, u"1"_s},
            kWindowManagerWait);
    };
    if (place == u"maximised"_s) {
        QVERIFY(toggleMaximised());
        QTRY_VERIFY_WITH_TIMEOUT(window->isMaximized() && frameOf(window).width() == area.width(),
                                 kWindowManagerWait);
    } else if (place == u"content"_s) {
        window->setGeometry(content);
        QTRY_COMPARE_WITH_TIMEOUT(window->geometry(), content, kWindowManagerWait);
    } else {
        window->resize(size);
        QTRY_COMPARE_WITH_TIMEOUT(window->size(), size, kWindowManagerWait);
        const auto moveTo = [window, &area, &frameOf](const QString& where) {
            const int left = where.endsWith(u"left"_s) || where == u"top"_s
                                 ? area.left()
                                 : area.right() + 1 - frameOf(window).width();
            const int top = where.startsWith(u"bottom"_s) ? area.bottom() + 1 - frameOf(window).height()
                                                          : area.top() + (where == u"top"_s ? 0 : 40);
            window->move(left, top);
            QTRY_COMPARE_WITH_TIMEOUT(frameOf(window).topLeft(), QPoint(left, top), kWindowManagerWait);
        };
        moveTo(place);
    }
    window->ToogleDrawer();
    QPointer<WorkplaceDrawerWindow> drawer = window->DrawerWindow();
    QVERIFY(drawer);
    auto* list = Control<QTableView>(window, "URLListBox");
    const auto onScreen = [](const QWidget* shown, const QRect& rect) {
        return QRect(shown->mapToGlobal(rect.topLeft()), rect.size());
    };
    // The window's controls, as they lie now, by name: its menus, every button and field, the Smart Group
    // list, and the URL list's scroll bars where they show. Of the URL list only its rows are none.
    const auto controls = [&] {
        QList<QPair<QString, QRect>> found;
        QMenuBar* menus = window->menuBar();
        const QList<QAction*> titles = menus->actions();
        for (QAction* title : titles)
            found.append({u"menu "_s + title->text(), onScreen(menus, menus->actionGeometry(title))});
        const QList<QWidget*> children =
            window->centralWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (const QWidget* child : children) {
            if (child->isVisible() && child != list)
                found.append({child->objectName(), onScreen(child, child->rect())});
        }
        for (const QScrollBar* bar : {list->verticalScrollBar(), list->horizontalScrollBar()}) {
            if (bar->isVisible())
                found.append({bar->orientation() == Qt::Vertical ? u"vertical scroll bar"_s
                                                                 : u"horizontal scroll bar"_s,
                              onScreen(bar, bar->rect())});
        }
        return found;
    };
    // What the drawer may cover where it has to: the column headings, the window's frame.
    const auto lesser = [&] {
        const QRect ownFrame = frameOf(window);
        const QRect inside = window->geometry();
        return QList<QPair<QString, QRect>>{
            {u"headings"_s, onScreen(list->horizontalHeader(), list->horizontalHeader()->rect())},
            {u"frame"_s, QRect(ownFrame.topLeft(), QPoint(ownFrame.right(), inside.top() - 1))},
            {u"frame"_s, QRect(QPoint(ownFrame.left(), inside.top()), inside.bottomLeft() - QPoint(1, 0))},
            {u"frame"_s, QRect(inside.topRight() + QPoint(1, 0), QPoint(ownFrame.right(), inside.bottom()))},
            {u"frame"_s, QRect(QPoint(ownFrame.left(), inside.bottom() + 1), ownFrame.bottomRight())}};
    };
    // What is wrong with the drawer's place at the window, frames included; nothing once it is right. A
    // window manager frames and moves the windows a moment later.
    const auto fault = [&](const QString& where) -> QString {
        const QRect ownFrame = frameOf(window);
        const QRect drawerFrame = frameOf(drawer);
        const QRect rows = onScreen(list->viewport(), list->viewport()->rect());
        // A QString, not the string builder, which would refer to the texts made here once they are gone.
        const auto said = [&](const QString& what) -> QString {
            return what + u": drawer frame x %1-%2 y %3-%4, window frame x %5-%6 y %7-%8, screen to %9,%10"_s
                              .arg(drawerFrame.left())
                              .arg(drawerFrame.right())
                              .arg(drawerFrame.top())
                              .arg(drawerFrame.bottom())
                              .arg(ownFrame.left())
                              .arg(ownFrame.right())
                              .arg(ownFrame.top())
                              .arg(ownFrame.bottom())
                              .arg(area.right())
                              .arg(area.bottom());
        };
        if (!area.contains(drawerFrame))
            return said(u"off the screen"_s);
        QStringList covered;
        for (const auto& [name, control] : controls()) {
            if (drawerFrame.intersects(control))
                covered.append(name);
        }
        for (const auto& [name, part] : lesser()) {
            if (drawerFrame.intersects(part) && !covers.contains(name) && !covered.contains(name))
                covered.append(name);
        }
        if (!covered.isEmpty())
            return said(u"over the window's "_s + covered.join(u", "_s));
        if (where != u"inside"_s && where != u"least"_s && drawerFrame.intersects(ownFrame))
            return said(u"over the window"_s);
        // As high as the window less 16, or as its least height allows; inside the window, as the rows; where
        // it covers something, no higher than it must be.
        const int height = std::max(window->centralWidget()->height() - 16, drawer->minimumHeight());
        if (where != u"inside"_s && where != u"least"_s && drawer->height() != height)
            return said(u"%1 high, not %2"_s.arg(drawer->height()).arg(height));
        if (where == u"least"_s && drawer->height() != drawer->minimumHeight())
            return said(u"%1 high, not %2"_s.arg(drawer->height()).arg(drawer->minimumHeight()));
        const bool beside = where == u"right"_s || where == u"left"_s;
        if (beside && low && drawerFrame.bottom() != area.bottom())
            return said(u"not at the screen's bottom edge"_s);
        if (beside && !low && drawerFrame.top() != window->geometry().top())
            return said(u"not at the top of the window's content"_s);
        if (where == u"right"_s && drawerFrame.left() != ownFrame.right() + 1)
            return said(u"not right of the window"_s);
        if (where == u"left"_s && drawerFrame.right() != ownFrame.left() - 1)
            return said(u"not left of the window"_s);
        if (where == u"below"_s &&
            (drawerFrame.top() != ownFrame.bottom() + 1 || drawerFrame.right() != ownFrame.right()))
            return said(u"not below the window at its right edge"_s);
        if (where == u"above"_s &&
            (drawerFrame.bottom() != ownFrame.top() - 1 || drawerFrame.right() != ownFrame.right()))
            return said(u"not above the window at its right edge"_s);
        // At the rows' right edge where the scroll bar shows; where it does not, its place is kept free.
        if (where == u"inside"_s &&
            (drawerFrame.top() != rows.top() || drawerFrame.bottom() != rows.bottom() ||
             drawerFrame.right() > rows.right() ||
             (list->verticalScrollBar()->isVisible() && drawerFrame.right() != rows.right())))
            return said(u"not over the URL list's rows at their right edge, as high as the rows"_s);
        return {};
    };
    QVERIFY(QTest::qWaitForWindowExposed(drawer, kWindowManagerWait));
    QTRY_VERIFY2_WITH_TIMEOUT(fault(side).isEmpty(), qPrintable(fault(side)), kWindowManagerWait);
    const QRect placed = drawer->geometry();
    const QRect own = window->geometry();
    qInfo("the drawer's content %dx%d at (%d,%d), the window's %dx%d at (%d,%d)", placed.width(),
          placed.height(), placed.x(), placed.y(), own.width(), own.height(), own.x(), own.y());
    if (urls > 1) {
        // The list is long enough to show its vertical scroll bar, which the drawer leaves free.
        QVERIFY(list->verticalScrollBar()->isVisible());
        // Opened over the list narrowed to one row, the drawer leaves the scroll bar's place free for the
        // whole list that comes back without it.
        window->ToogleDrawer();
        QTRY_VERIFY(drawer.isNull());
        auto* search = Control<QLineEdit>(window, "SearchField");
        search->setText(QString::number(urls - 1));
        QCOMPARE(window->URLModel()->rowCount(), 1);
        QTRY_VERIFY(!list->verticalScrollBar()->isVisible());
        window->ToogleDrawer();
        drawer = window->DrawerWindow();
        QVERIFY(drawer);
        QVERIFY(QTest::qWaitForWindowExposed(drawer, kWindowManagerWait));
        QTRY_VERIFY2_WITH_TIMEOUT(fault(side).isEmpty(), qPrintable(fault(side)), kWindowManagerWait);
        search->clear();
        QTRY_VERIFY(list->verticalScrollBar()->isVisible());
        QVERIFY2(fault(side).isEmpty(), qPrintable(fault(side)));
    }
    if (place == u"left"_s || place == u"right"_s) {
        // Moved to the other edge and maximised there, the window takes its drawer with it; restored, back to
        // the side that has room.
        const QString other = side == u"left"_s ? u"right"_s : u"left"_s;
        const int left = place == u"left"_s ? area.right() + 1 - frameOf(window).width() : area.left();
        window->move(left, area.top() + 40);
        QTRY_COMPARE_WITH_TIMEOUT(frameOf(window).topLeft(), QPoint(left, area.top() + 40),
                                  kWindowManagerWait);
        QTRY_VERIFY2_WITH_TIMEOUT(fault(other).isEmpty(), qPrintable(fault(other)), kWindowManagerWait);
        QVERIFY(toggleMaximised());
        QTRY_VERIFY_WITH_TIMEOUT(window->isMaximized() && frameOf(window).width() == area.width(),
                                 kWindowManagerWait);
        QTRY_VERIFY2_WITH_TIMEOUT(fault(u"inside"_s).isEmpty(), qPrintable(fault(u"inside"_s)),
                                  kWindowManagerWait);
        QVERIFY(toggleMaximised());
        QTRY_VERIFY_WITH_TIMEOUT(!window->isMaximized() && frameOf(window).width() < area.width(),
                                 kWindowManagerWait);
        QTRY_VERIFY2_WITH_TIMEOUT(fault(other).isEmpty(), qPrintable(fault(other)), kWindowManagerWait);
    }
}

void TestWorkplaceWindow::stripes() {
    WorkplaceWindow* window = Open(Store(3));
    auto* list = Control<VmFlatListView>(window, "URLListBox");
    auto* groups = Control<VmListView>(window, "CatListBox");
    QVERIFY(QTest::qWaitForWindowExposed(window));
    SelectURLRows(window, {1});
    const QImage urls = list->viewport()->grab().toImage();
    const int x = list->viewport()->width() - 3;
    const auto at = [](const QImage& image, int px, int row) {
        return image.pixelColor(px, row * VmListView::kRowHeight + VmListView::kRowHeight / 2).toRgb();
    };
    QCOMPARE(at(urls, x, 0), VmListView::StripeColor());
    QVERIFY(at(urls, x, 1) != VmListView::StripeColor());
    QCOMPARE(at(urls, x, 2), VmListView::StripeColor());
    const QImage groupImage = groups->viewport()->grab().toImage();
    QCOMPARE(at(groupImage, groups->viewport()->width() - 3, 0).rgb() == VmListView::StripeColor().rgb(),
             false);
    groups->selectionModel()->clear();
    QCOMPARE(at(groups->viewport()->grab().toImage(), groups->viewport()->width() - 3, 0),
             VmListView::StripeColor());
}

void TestWorkplaceWindow::listKeys() {
    VmScriptedDialogs dialogs;
    WorkplaceWindow* window = Open(Store(5, {{u"Web/A"_s, u"http"_s}, {u"Odd"_s, u"/1"_s}}));
    QTRY_COMPARE(QApplication::activeWindow(), window);
    auto* urls = Control<VmFlatListView>(window, "URLListBox");
    auto* groups = Control<VmListView>(window, "CatListBox");
    window->ToogleDrawer();
    window->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), window);

    // Select-all selects every row and leaves the drawer as it was; the drawer in front does not count.
    SelectURLRows(window, {});
    urls->setFocus();
    QCOMPARE(window->CurrentFocusControl(), urls);
    QTest::keyClick(urls, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(window->SelCount(), 5);
    QCOMPARE(window->DrawerWindow()->findChild<QLabel*>(u"TitleField"_s)->text(), u"-"_s);
    QVERIFY(!Control(window, "PropertiesURLButton")->isEnabled());

    // Left and Right keep the current row's first cell, where typing a letter looks for a link.
    urls->setCurrentIndex(window->URLModel()->index(2, 0));
    QTest::keyClick(urls, Qt::Key_Right);
    QTest::keyClick(urls, Qt::Key_Right);
    QCOMPARE(urls->currentIndex(), window->URLModel()->index(2, 0));
    QTest::keyClick(urls, Qt::Key_Down);
    QCOMPARE(urls->currentIndex(), window->URLModel()->index(3, 0));

    // Delete removes the selected links from the collection.
    SelectURLRows(window, {1, 3});
    QTest::keyClick(urls, Qt::Key_Backspace);
    QCOMPARE(window->GetURLManager()->GetNrOfURLs(), 2);
    QCOMPARE(window->URLModel()->rowCount(), 3);
    QVERIFY(window->GetURLManager()->IsDirty());

    // In the group list: a folder row deletes nothing; a group row goes.
    groups->setFocus();
    SelectGroupRow(window, 1);
    QTest::keyClick(groups, Qt::Key_Delete);
    QCOMPARE(window->GetURLManager()->GetNrOfCategories(), 2);
    SelectGroupRow(window, 2);
    QTest::keyClick(groups, Qt::Key_Delete);
    QCOMPARE(window->GetURLManager()->GetNrOfCategories(), 1);
    QVERIFY(!window->GetURLManager()->GetCategoryByName(u"Odd"_s));
    QCOMPARE(dialogs.Shown().size(), 0);
}

void TestWorkplaceWindow::homeAndEnd_data() {
    QTest::addColumn<QList<QKeySequence>>("keys"); // pressed after a click on row 2 of 200
    QTest::addColumn<int>("first");                // the first selected row afterwards
    QTest::addColumn<int>("count");                // how many rows are selected
    const QKeySequence home(Qt::Key_Home), end(Qt::Key_End);
    QTest::newRow("End") << QList<QKeySequence>{end} << 199 << 1;
    QTest::newRow("End, then Home") << QList<QKeySequence>{end, home} << 0 << 1;
    QTest::newRow("Shift+End") << QList<QKeySequence>{QKeySequence(Qt::SHIFT | Qt::Key_End)} << 2 << 198;
    QTest::newRow("Shift+Home") << QList<QKeySequence>{QKeySequence(Qt::SHIFT | Qt::Key_Home)} << 0 << 3;
}

// Home and End in the URL list, pressed as keys of the window: they select the first and the last row, the
// row they reach scrolled into view, and with Shift they extend the selection from the row clicked.
void TestWorkplaceWindow::homeAndEnd() {
    QFETCH(QList<QKeySequence>, keys);
    QFETCH(int, first);
    QFETCH(int, count);
    WorkplaceWindow* window = Open(Store(200));
    QTRY_COMPARE(QApplication::activeWindow(), window);
    auto* urls = Control<VmFlatListView>(window, "URLListBox");
    QCOMPARE(window->URLModel()->rowCount(), 200);
    QTest::mouseClick(urls->viewport(), Qt::LeftButton, {},
                      urls->visualRect(window->URLModel()->index(2, 1)).center());
    QCOMPARE(window->ListIndex(), 2);
    QVERIFY(urls->hasFocus());
    for (const QKeySequence& key : keys)
        QTest::keySequence(window->windowHandle(), key);
    QCOMPARE(window->ListIndex(), first);
    QCOMPARE(window->SelCount(), count);
    QVERIFY(urls->viewport()->rect().intersects(urls->visualRect(urls->currentIndex())));
}

void TestWorkplaceWindow::openAndClose() {
    VmMemorySettings settings;
    settings.SetText(u"Tovrin_WindowPositionPrefix_WORKP"_s, u"120,140"_s);
    QPointer<WorkplaceWindow> local = Open(Store(1));
    QCOMPARE(local->geometry().topLeft(), QPoint(120, 140));
    QCOMPARE(local->CurrentFocusControl(), Control(local, "CatListBox"));
    QCOMPARE(myHost->joins, 1);
    // The splitter got both lists: a step past the URL list's minimum of 300 is refused.
    auto* splitter = Control<VmShiftControl>(local, "SplitterControl");
    QVERIFY(splitter->BothWidthValid(57));
    QVERIFY(!splitter->BothWidthValid(58));
    QVERIFY(!splitter->BothWidthValid(-62));

    QPointer<WorkplaceWindow> remote = Open(Store(1), u"peer"_s);
    QVERIFY(remote->pos() != QPoint(120, 140));
    QCOMPARE(myHost->forwarders, 1);
    remote->move(300, 300);
    QTRY_COMPARE(settings.GetText(u"Tovrin_WindowPositionPrefix_WORKP"_s), u"120,140"_s);
    remote->close();
    QTRY_VERIFY(remote.isNull());
    QCOMPARE(myHost->forwarders, 0);
    QCOMPARE(myHost->sharingClosures, 0);

    // The content's corner is remembered, the one the window is put back at.
    local->move(200, 210);
    const QPoint content = local->geometry().topLeft();
    QTRY_COMPARE(settings.GetText(u"Tovrin_WindowPositionPrefix_WORKP"_s),
                 u"%1,%2"_s.arg(content.x()).arg(content.y()));
    local->close();
    QTRY_VERIFY(local.isNull());
    QCOMPARE(myHost->sharingClosures, 1);
}

void TestWorkplaceWindow::quittingFreezesLists() {
    WorkplaceWindow* window = Open(Store(4));
    const QString title = window->windowTitle();
    window->GetURLManager()->SafeAppendUrl(Link(u"http://late/"_s));
    myHost->aboutToQuit = true;
    window->UpdateAllViews();
    QCOMPARE(window->URLModel()->rowCount(), 4);
    QCOMPARE(window->CategoryModel()->rowCount(), 1);
    myHost->aboutToQuit = false;
    window->UpdateAllViews();
    QCOMPARE(window->URLModel()->rowCount(), 5);
    QVERIFY(window->windowTitle() != title);
}

VORL_TEST_MAIN(TestWorkplaceWindow)
#include "TestWorkplaceWindow.moc"
