/*
 * Checks the single MenuBar1 instance against a table of every menu item: its object name,
 * caption, shortcut, auto-enable flag, kind, parent menu and position. Before items are triggered
 * or their enabled state is read, UpdateEnabling runs. Enabling depends on what is bound with Bind
 * or BindForWindow, on which window is active and on the focused text field. Bars created with
 * CreateMenuBar for different windows are shown to carry the same actions. InstallShortcuts gives
 * a widget without a bar the same shortcuts.
 */
#include "support/VmTestPrograms.h"
#include "widgets/MenuBar1.h"

#include <QAction>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

// The menu bar's vocabulary (names, captions, shortcuts, places), its dispatch and its automatic enabling.
class TestMenuBar1 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void menusInOrder();
    void itemTable_data();
    void itemTable();
    void oneSharedInstance();
    void dispatchAndQuit();
    void handlerSeesTheCheckMarkAsShown();
    void autoEnabling();
    void windowBindingFollowsActiveWindow();
    void shortcutReachesHandler();
    void editItemsFollowFocusedField();
    void separatorsAreLinesOnly();
};

namespace {
// Searches every named entry for one whose submenu holds this action. That is a top menu's name
// such as FileMenu, or a submenu title such as kLFileInternet. Returns an empty string when no
// menu holds the item.
QString ParentName(QAction* item) {
    // The parent is the menu or submenu title whose menu holds the item.
    for (const QString& name : MenuBar1::Instance()->ItemNames()) {
        QMenu* menu = MenuBar1::Instance()->Item(name)->menu();
        if (menu && menu->actions().contains(item)) {
            return name;
        }
    }
    return {};
}
} // namespace

void TestMenuBar1::menusInOrder() {
    QStringList names;
    QStringList captions;
    for (QMenu* menu : MenuBar1::Instance()->Menus()) {
        names << menu->menuAction()->objectName();
        captions << menu->title();
    }
    // The names are each menu's own action objectName, the same names the item table uses as
    // parents.
    QCOMPARE(names, (QStringList{u"FileMenu"_qs, u"EditMenu"_qs, u"kLWorkplaceMenu"_qs, u"URLMenu"_qs,
                                 u"WindowMenu"_qs, u"HelpMenu"_qs}));
    QCOMPARE(captions,
             (QStringList{u"&File"_qs, u"&Edit"_qs, u"Collection"_qs, u"URL"_qs, u"Window"_qs, u"Help"_qs}));
    // The Window menu ends with a separator; the Help menu ends with the application-menu items.
    QMenu* window = MenuBar1::Instance()->Menus().at(4);
    QVERIFY(window->actions().constLast()->isSeparator());
    // The final separator carries its own name, UntitledMenu2, so it appears in the item table
    // like any other entry.
    QCOMPARE(window->actions().constLast()->objectName(), u"UntitledMenu2"_qs);
}

void TestMenuBar1::itemTable_data() {
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<bool>("autoEnable");
    QTest::addColumn<int>("kind");
    // Defaults keep most rows short: no shortcut, auto-enabled and of Ordinary kind. The row name
    // is the item's name, which itemTable reads back from the data tag.
    const auto row = [](const char* name, const char* parent, const char* caption, const char* shortcut = "",
                        bool autoEnable = true, MenuBar1::Kind kind = MenuBar1::Kind::Ordinary) {
        QTest::newRow(name) << QString::fromUtf8(parent) << QString::fromUtf8(caption)
                            << QString::fromUtf8(shortcut) << autoEnable << int(kind);
    };
    using K = MenuBar1::Kind;
    row("FileNew", "FileMenu", "New empty Collection");
    row("FileNewDefaultMenu", "FileMenu", "New Default Collection...");
    row("FileOpen", "FileMenu", "&Open...", "Ctrl+O");
    row("FileSave", "FileMenu", "Save...", "Ctrl+S");
    row("FileSaveAs", "FileMenu", "Save As...");
    // A caption of - marks a separator, which itemTable checks with isSeparator instead of
    // comparing text.
    row("UntitledMenu14", "FileMenu", "-");
    row("kLFileInternet", "FileMenu", "Internet");
    row("MenuOpenFromInternet", "kLFileInternet", "Find Collections...");
    // The kLFileVorl and FileTovrinNetwork submenu titles are not auto-enabled, unlike
    // kLFileInternet.
    row("kLFileVorl", "FileMenu", "iDisk", "", false);
    row("SaveToIDiscMenu", "kLFileVorl", "Save to iDisk...");
    row("LoadFromIDiskMenu", "kLFileVorl", "Open from iDisk...");
    row("WebDiskSyncMenu", "kLFileVorl", "Synchronize...");
    row("FileTovrinNetwork", "FileMenu", "Local Network", "", false);
    row("NetworkSharemyURLs", "FileTovrinNetwork", "Share Collection");
    row("NetworkSearchforotherURLs", "FileTovrinNetwork", "Open shared Collection...");
    row("NetworkURLSharingProperties", "FileTovrinNetwork", "Sharing Properties...");
    row("UntitledMenu13", "FileTovrinNetwork", "-");
    row("NetworkingEnableChat", "FileTovrinNetwork", "Enable Chat", "", false);
    row("NetworkChat", "FileTovrinNetwork", "Chat...");
    row("UntitledMenu12", "FileMenu", "-");
    // Quit, Preferences and the three last Help entries carry a kind other than Ordinary.
    row("FileQuit", "FileMenu", "Quit", "Ctrl+Q", true, K::Quit);
    row("EditUndo", "EditMenu", "&Undo", "Ctrl+Z");
    row("UntitledMenu11", "EditMenu", "-");
    row("EditCut", "EditMenu", "Cu&t", "Ctrl+X");
    row("EditCopy", "EditMenu", "Copy", "Ctrl+C");
    row("EditPaste", "EditMenu", "Paste", "Ctrl+V");
    row("EditClear", "EditMenu", "Clear");
    row("UntitledMenu10", "EditMenu", "-");
    row("HelpPreferences", "EditMenu", "Preferences...", "", true, K::Preferences);
    row("URLAdd", "kLWorkplaceMenu", "Add new URL...", "Ctrl+N");
    row("UntitledMenu9", "kLWorkplaceMenu", "-");
    row("CleanWorkplaceMenu", "kLWorkplaceMenu", "Remove all URLs from collection");
    row("UntitledMenu8", "kLWorkplaceMenu", "-");
    row("kLWorkplacekToogleDrawer", "kLWorkplaceMenu", "Toogle Drawer...");
    row("UntitledMenu7", "kLWorkplaceMenu", "-");
    row("kLWorkplaceklImport", "kLWorkplaceMenu", "Import");
    row("ImportFolderMenu", "kLWorkplaceklImport", "Contents of Folder");
    row("URLEdit", "URLMenu", "URL Properties...", "Ctrl+E");
    row("UntitledMenu6", "URLMenu", "-");
    row("URLOpen", "URLMenu", "Open Entry...", "Ctrl+B");
    row("URLDownload", "URLMenu", "Copy to Download-Manager", "Ctrl+D");
    row("URLMassload", "URLMenu", "Multiload...", "Ctrl+U");
    row("UntitledMenu5", "URLMenu", "-");
    // The caption ends in a space, and the comparison is exact.
    row("URLDiscover", "URLMenu", "Analyse ", "Ctrl+I");
    row("WindowWorkplace", "WindowMenu", "Collection", "Ctrl+1");
    row("WindowDownloader", "WindowMenu", "Downloader", "Ctrl+2");
    row("UntitledMenu4", "WindowMenu", "-");
    row("WindowDropbox", "WindowMenu", "Dropbox", "Ctrl+3");
    row("WindowMonitor", "WindowMenu", "Bandwidth Monitor", "Ctrl+4");
    row("UntitledMenu3", "WindowMenu", "-");
    row("OpenImagePreviewWindow", "WindowMenu", "Image Preview", "Ctrl+5");
    row("UntitledMenu2", "WindowMenu", "-");
    row("FunctionalOverviewMenu", "HelpMenu", "Functional Overview", "Ctrl+?");
    row("HelpAssitent", "HelpMenu", "Assistant");
    row("UntitledMenu1", "HelpMenu", "-");
    row("InternetVelmoratWebsite", "HelpMenu", "Velmorat Web...");
    row("UntitledMenu0", "HelpMenu", "-");
    row("HelpSystemSanity", "HelpMenu", "Prepare System Profile...");
    row("AboutMenu", "HelpMenu", "About Vorl...", "", true, K::ApplicationMenu);
    // This separator is of ApplicationMenu kind, unlike every other separator in the table.
    row("UntitledMenu16", "HelpMenu", "-", "", true, K::ApplicationMenu);
    row("kLHelpFeedback", "HelpMenu", "Feedback...", "", true, K::ApplicationMenu);
}

void TestMenuBar1::itemTable() {
    QFETCH(QString, parent);
    QFETCH(QString, caption);
    QFETCH(QString, shortcut);
    QFETCH(bool, autoEnable);
    QFETCH(int, kind);
    const QString name = QString::fromUtf8(QTest::currentDataTag());
    QAction* item = MenuBar1::Instance()->Item(name);
    QVERIFY(item);
    QCOMPARE(item->objectName(), name);
    QCOMPARE(item->isSeparator(), caption == u"-");
    if (!item->isSeparator()) {
        QCOMPARE(item->text(), caption);
    }
    // An empty shortcut string gives an empty QKeySequence, so items listed without a shortcut
    // must have none.
    QCOMPARE(item->shortcut(), QKeySequence(shortcut));
    QCOMPARE(MenuBar1::Instance()->IsAutoEnable(name), autoEnable);
    QCOMPARE(int(MenuBar1::Instance()->ItemKind(name)), kind);
    QCOMPARE(ParentName(item), parent);
    // Within its menu the item follows the row before it in the table.
    static QHash<QString, QString> lastInParent;
    QMenu* menu = MenuBar1::Instance()->Item(parent)->menu();
    const qsizetype place = menu->actions().indexOf(item);
    const QString previous = lastInParent.value(parent);
    QCOMPARE(place == 0 ? QString() : menu->actions().at(place - 1)->objectName(), previous);
    lastInParent.insert(parent, name);
}

void TestMenuBar1::oneSharedInstance() {
    QCOMPARE(MenuBar1::Instance(), MenuBar1::Instance());
    // 6 menus and the 61 rows above, in the order of the tables.
    QCOMPARE(MenuBar1::Instance()->ItemNames().size(), 67);
    // Index 0 is the File menu's own title, so FileNew is the first item after it.
    QCOMPARE(MenuBar1::Instance()->ItemNames().at(1), u"FileNew"_qs);
    QCOMPARE(MenuBar1::Instance()->ItemNames().constLast(), u"kLHelpFeedback"_qs);
    // Two windows show the very same menus.
    QMainWindow a;
    QMainWindow b;
    a.setMenuBar(MenuBar1::Instance()->CreateMenuBar(&a));
    b.setMenuBar(MenuBar1::Instance()->CreateMenuBar(&b));
    // The lists compare equal only when both bars hold the very same QAction pointers, so either
    // window triggers the same items.
    QCOMPARE(a.menuBar()->actions(), b.menuBar()->actions());
}

void TestMenuBar1::dispatchAndQuit() {
    MenuBar1* bar = MenuBar1::Instance();
    int saves = 0;
    bool quitFlag = false;
    bar->Bind(u"FileSave"_qs, [&] {
        ++saves;
        return false;
    });
    bar->Bind(u"FileQuit"_qs, [&] {
        quitFlag = true;
        return false;
    });
    QSignalSpy quit(bar, &MenuBar1::QuitRequested);
    // Called before triggering so the just-bound items are enabled; a disabled QAction ignores
    // trigger.
    bar->UpdateEnabling();
    bar->Item(u"FileSave"_qs)->trigger();
    QCOMPARE(saves, 1);
    QCOMPARE(quit.count(), 0);
    // FileQuit is of Quit kind, so besides running its handler it emits QuitRequested once.
    bar->Item(u"FileQuit"_qs)->trigger();
    QVERIFY(quitFlag);
    QCOMPARE(quit.count(), 1);
}

void TestMenuBar1::handlerSeesTheCheckMarkAsShown() {
    MenuBar1* bar = MenuBar1::Instance();
    QAction* share = bar->Item(u"NetworkSharemyURLs"_qs);
    QList<bool> seen;
    bar->Bind(u"NetworkSharemyURLs"_qs, [&] {
        seen << share->isChecked();
        return false;
    });
    bar->UpdateEnabling();
    // The mark is set by hand before each trigger. The handler must see the value as set, and the
    // value must stay unchanged after trigger.
    for (const bool marked : {false, true}) {
        share->setChecked(marked);
        share->trigger();
        // Only the program changes the mark.
        QCOMPARE(share->isChecked(), marked);
    }
    QCOMPARE(seen, (QList<bool>{false, true}));
}

void TestMenuBar1::autoEnabling() {
    MenuBar1* bar = MenuBar1::Instance();
    bar->Bind(u"FileOpen"_qs, [] { return false; });
    bool eventRan = false;
    // The enabling callback runs inside UpdateEnabling. It is cleared at the end because it refers
    // to this function's local eventRan.
    bar->SetEnablingEvent([&] { eventRan = true; });
    bar->UpdateEnabling();
    QVERIFY(eventRan);
    QVERIFY(bar->Item(u"FileOpen"_qs)->isEnabled());
    // Nothing is bound to these: disabled.
    QVERIFY(!bar->Item(u"WebDiskSyncMenu"_qs)->isEnabled());
    QVERIFY(!bar->Item(u"kLWorkplacekToogleDrawer"_qs)->isEnabled());
    // Submenu titles stay reachable.
    QVERIFY(bar->Item(u"kLFileInternet"_qs)->isEnabled());
    QVERIFY(bar->Item(u"kLWorkplaceklImport"_qs)->isEnabled());
    bar->SetEnablingEvent({});
}

void TestMenuBar1::windowBindingFollowsActiveWindow() {
    MenuBar1* bar = MenuBar1::Instance();
    QMainWindow collection;
    QMainWindow other;
    collection.setMenuBar(bar->CreateMenuBar(&collection));
    other.setMenuBar(bar->CreateMenuBar(&other));
    int toggles = 0;
    // The handler belongs to the collection window, so the item's enabling depends on which window
    // is active when UpdateEnabling runs.
    bar->BindForWindow(&collection, u"kLWorkplacekToogleDrawer"_qs, [&] {
        ++toggles;
        return false;
    });
    collection.show();
    other.show();
    QApplication::setActiveWindow(&other);
    // Activation may take effect later, so QTRY waits for it before enabling is computed.
    QTRY_COMPARE(QApplication::activeWindow(), &other);
    bar->UpdateEnabling();
    QVERIFY(!bar->Item(u"kLWorkplacekToogleDrawer"_qs)->isEnabled());
    QApplication::setActiveWindow(&collection);
    QTRY_COMPARE(QApplication::activeWindow(), &collection);
    bar->UpdateEnabling();
    QVERIFY(bar->Item(u"kLWorkplacekToogleDrawer"_qs)->isEnabled());
    bar->Item(u"kLWorkplacekToogleDrawer"_qs)->trigger();
    QCOMPARE(toggles, 1);
}

void TestMenuBar1::shortcutReachesHandler() {
    MenuBar1* bar = MenuBar1::Instance();
    int windows = 0;
    bar->Bind(u"WindowDropbox"_qs, [&] {
        ++windows;
        return false;
    });
    QMainWindow window;
    window.setMenuBar(bar->CreateMenuBar(&window));
    window.show();
    QApplication::setActiveWindow(&window);
    QTRY_COMPARE(QApplication::activeWindow(), &window);
    // Ctrl+3 is WindowDropbox's shortcut in the item table.
    QTest::keyClick(&window, Qt::Key_3, Qt::ControlModifier);
    QCOMPARE(windows, 1);
    // A window without a visible bar takes the same shortcuts.
    QWidget floating;
    // floating has no menu bar; the installed shortcuts must still reach the same bound handler.
    bar->InstallShortcuts(&floating);
    floating.show();
    QApplication::setActiveWindow(&floating);
    QTRY_COMPARE(QApplication::activeWindow(), &floating);
    QTest::keyClick(&floating, Qt::Key_3, Qt::ControlModifier);
    QCOMPARE(windows, 2);
}

void TestMenuBar1::editItemsFollowFocusedField() {
    MenuBar1* bar = MenuBar1::Instance();
    QMainWindow window;
    // setCentralWidget hands the field's ownership to the window.
    auto* field = new QLineEdit(u"hello world"_qs);
    window.setCentralWidget(field);
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    // With no selection Copy stays disabled. Selecting the first five characters, hello, then
    // enables Copy and Clear.
    field->deselect();
    bar->UpdateEnabling();
    QVERIFY(!bar->Item(u"EditCopy"_qs)->isEnabled());
    field->setSelection(0, 5);
    bar->UpdateEnabling();
    QVERIFY(bar->Item(u"EditCopy"_qs)->isEnabled());
    QVERIFY(bar->Item(u"EditClear"_qs)->isEnabled());
    // Clear removes the selected hello, leaving " world". Undo then restores the text, so the edit
    // items act on the focused field.
    bar->Item(u"EditClear"_qs)->trigger();
    QCOMPARE(field->text(), u" world"_qs);
    bar->UpdateEnabling();
    QVERIFY(bar->Item(u"EditUndo"_qs)->isEnabled());
    bar->Item(u"EditUndo"_qs)->trigger();
    QCOMPARE(field->text(), u"hello world"_qs);
}

// Each menu as the user sees it opened looks like the same menu built with Qt's own separators.
void TestMenuBar1::separatorsAreLinesOnly() {
    for (QMenu* menu : MenuBar1::Instance()->Menus()) {
        // Adding the same QAction objects keeps texts and shortcuts identical, which leaves the
        // separators as the only part that can differ.
        QMenu plain;
        for (QAction* item : menu->actions()) {
            if (item->isSeparator()) {
                plain.addSeparator();
            } else {
                plain.addAction(item);
            }
        }
        const auto shown = [](QMenu* opened) {
            opened->popup(QPoint(10, 10));
            // A null image stands for a menu that never appeared, which fails the isNull check for
            // the bar's menu.
            if (!QTest::qWaitForWindowExposed(opened)) {
                return QImage();
            }
            QImage image = opened->grab().toImage();
            opened->hide();
            return image;
        };
        const QImage image = shown(menu);
        QVERIFY(!image.isNull());
        // On a mismatch the failure message names the menu.
        QVERIFY2(image == shown(&plain), qPrintable(menu->objectName()));
    }
}

VORL_TEST_MAIN(TestMenuBar1)
#include "TestMenuBar1.moc"
