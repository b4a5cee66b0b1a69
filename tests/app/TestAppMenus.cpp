/*
 * Drives the menu bar across window states and checks which items are enabled or checked, where
 * the URL commands go, and what the commands without a menu item do. ItemsWhere reruns the
 * enabling before reading the two lists below, so every Enabled or Checked call reflects the
 * windows as they are now. initTestCase starts the application once, and the slots share that
 * state in declared order: several close or reopen the default window, and windowKinds reopens the
 * collection window at its end for the slots after it.
 */
#include "app/DropWindow.h"
#include "app/PrefsWindow.h"
#include "app/VmInterimWorkplace.h"
#include "core/VmLogManager.h"
#include "core/VmWindowKinds.h"
#include "model/VmUrlManager.h"
#include "support/VmAppTestMain.h"
#include "support/VmPlatformRecorders.h"
#include "support/VmScriptedDialogs.h"
#include "support/VmScriptedPickers.h"
#include "widgets/MenuBar1.h"

#include <QAction>
#include <QListWidget>
#include <QSignalSpy>
#include <QTabWidget>

#include <memory>

namespace {
// The order here is the order Enabled returns, so expected lists such as those in
// enablingAcrossStates must keep it; their insert positions count on it.
const QStringList kRuledItems{u"NetworkChat"_qs,
                              u"NetworkSearchforotherURLs"_qs,
                              u"NetworkURLSharingProperties"_qs,
                              u"SaveToIDiscMenu"_qs,
                              u"URLAdd"_qs,
                              u"URLDiscover"_qs,
                              u"URLDownload"_qs,
                              u"URLEdit"_qs,
                              u"URLMassload"_qs,
                              u"URLOpen"_qs,
                              u"FileSave"_qs,
                              u"FileSaveAs"_qs,
                              u"CleanWorkplaceMenu"_qs};
// The only items whose check marks Checked reports.
const QStringList kCheckedItems{u"NetworkSharemyURLs"_qs, u"WindowWorkplace"_qs,
                                u"WindowDownloader"_qs,   u"WindowDropbox"_qs,
                                u"WindowMonitor"_qs,      u"OpenImagePreviewWindow"_qs};
} // namespace

// The application's enabling and check marks across window states, and where the menu commands go.
class TestAppMenus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void enablingAcrossStates();
    void urlCommandsReachTheDefaultWindow_data();
    void urlCommandsReachTheDefaultWindow();
    void windowKinds();
    void dropBoxCheckMark();
    void sharingPropertiesOpenOnTheSharingTab();
    void commandsWithoutItems();
    void quitSetsTheFlagFirst();

private:
    // The items of the list whose state holds, after the enabling ran.
    static QStringList ItemsWhere(const QStringList& names, bool (QAction::*state)() const);
    static QStringList Enabled() { return ItemsWhere(kRuledItems, &QAction::isEnabled); }
    static QStringList Checked() { return ItemsWhere(kCheckedItems, &QAction::isChecked); }
    static VmInterimWorkplace* DefaultWindow() {
        return dynamic_cast<VmInterimWorkplace*>(App::Instance()->ExistingDefaultWorkplace());
    }
};

// Applies the member-function pointer to each named item; every listed name needs an item in the
// bar, since the result of Item is used without a check.
QStringList TestAppMenus::ItemsWhere(const QStringList& names, bool (QAction::*state)() const) {
    // Refreshing first means the states read below follow the current windows and not a stale
    // pass.
    MenuBar1::Instance()->UpdateEnabling();
    QStringList matching;
    for (const QString& name : names) {
        if ((MenuBar1::Instance()->Item(name)->*state)()) {
            matching.append(name);
        }
    }
    return matching;
}

void TestAppMenus::initTestCase() {
    App::Instance()->MakeDefaultView();
    QSignalSpy opened(App::Instance(), &App::Opened);
    App::Instance()->Start();
    QVERIFY(opened.wait(5000));
}

void TestAppMenus::enablingAcrossStates() {
    // No collection window; another window of the program keeps it running.
    QWidget other;
    other.show();
    DefaultWindow()->close();
    QTRY_VERIFY(!App::Instance()->ExistingDefaultWorkplace());
    // With no collection window every ruled item is disabled and nothing is checked.
    QCOMPARE(Enabled(), QStringList());
    QCOMPARE(Checked(), QStringList());
    // Enabling never creates a window.
    QVERIFY(!App::Instance()->ExistingDefaultWorkplace());
    // "Collection" (Command-1) opens it.
    MenuBar1::Instance()->Choose(u"WindowWorkplace"_qs);
    QVERIFY(DefaultWindow());
    // A window without a selected URL.
    const QStringList windowOpen{u"NetworkChat"_qs,
                                 u"NetworkSearchforotherURLs"_qs,
                                 u"NetworkURLSharingProperties"_qs,
                                 u"SaveToIDiscMenu"_qs,
                                 u"URLAdd"_qs,
                                 u"FileSaveAs"_qs,
                                 u"CleanWorkplaceMenu"_qs};
    QCOMPARE(Enabled(), windowOpen);
    QCOMPARE(Checked(), QStringList{u"WindowWorkplace"_qs});
    // A selected URL.
    DefaultWindow()->GetURLManager()->AppendUrl(u"http://a.example/"_qs);
    DefaultWindow()->UpdateAllViews();
    auto* list = DefaultWindow()->findChild<QListWidget*>(u"URLListBox"_qs);
    list->setCurrentRow(0);
    // Worked example: windowOpen has seven items with URLAdd at 4, so inserting at 5 through 9
    // puts the five URL items between URLAdd and FileSaveAs, and FileSave at 10 lands just before
    // FileSaveAs, matching kRuledItems.
    QStringList selected = windowOpen;
    selected.insert(5, u"URLDiscover"_qs);
    selected.insert(6, u"URLDownload"_qs);
    selected.insert(7, u"URLEdit"_qs);
    selected.insert(8, u"URLMassload"_qs);
    selected.insert(9, u"URLOpen"_qs);
    QStringList withChanges = selected;
    withChanges.insert(10, u"FileSave"_qs);
    // The append above left unsaved changes.
    QCOMPARE(Enabled(), withChanges);
    // Saving with an empty file info leaves no unsaved changes, so FileSave drops out of the next
    // comparison.
    DefaultWindow()->GetURLManager()->SaveToFile(QFileInfo(), true);
    QCOMPARE(Enabled(), selected);
    // A shortcut follows the same rules: Command-S does nothing without changes and saves with them.
    VmScriptedPickers pickers;
    QWidget* window = DefaultWindow()->Window();
    // The key clicks below reach the menu shortcut only with this window active.
    QApplication::setActiveWindow(window);
    QTRY_COMPARE(QApplication::activeWindow(), window);
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(pickers.Requests().size(), 0);
    DefaultWindow()->GetURLManager()->AppendUrl(u"http://b.example/"_qs);
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(pickers.Requests().size(), 1);
}

void TestAppMenus::urlCommandsReachTheDefaultWindow_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("action");
    QTest::newRow("URLAdd") << u"URLAdd"_qs << u"New URL..."_qs;
    QTest::newRow("URLOpen") << u"URLOpen"_qs << u"Open (e.g. in Browser)"_qs;
    QTest::newRow("URLDownload") << u"URLDownload"_qs << u"Copy to Download Manager"_qs;
    QTest::newRow("URLDiscover") << u"URLDiscover"_qs << u"Discover..."_qs;
    QTest::newRow("URLEdit") << u"URLEdit"_qs << u"URL Properties..."_qs;
    QTest::newRow("URLMassload") << u"URLMassload"_qs << u"Create Multiload URL..."_qs;
}

void TestAppMenus::urlCommandsReachTheDefaultWindow() {
    QFETCH(QString, item);
    QFETCH(QString, action);
    VmInterimWorkplace* defaultWindow = DefaultWindow();
    // A peer's collection window in front.
    VmInterimWorkplace remote(u"peer"_qs);
    remote.show();
    QApplication::setActiveWindow(&remote);
    QTRY_COMPARE(QApplication::activeWindow(), &remote);
    // Counting before and comparing before + 1 shows that exactly one action was handled per
    // trigger.
    const qsizetype before = defaultWindow->HandledActions().size();
    MenuBar1::Instance()->Item(item)->trigger();
    QCOMPARE(defaultWindow->HandledActions().size(), before + 1);
    QCOMPARE(defaultWindow->HandledActions().constLast(), action);
    QVERIFY(remote.HandledActions().isEmpty());
}

void TestAppMenus::windowKinds() {
    VmScriptedDialogs dialogs;
    App* app = App::Instance();
    // An unlisted kind: one message, false.
    QVERIFY(!app->IsWindowVisible(2));
    QCOMPARE(dialogs.CountWithMessage(u"Soory, winID 2not known"_qs), 1);
    // Only a peer's window: no local window, but a collection window is open; a hidden one counts. Another
    // window of the program keeps it running.
    auto other = std::make_unique<QWidget>();
    other->show();
    DefaultWindow()->close();
    QTRY_VERIFY(!App::Instance()->ExistingDefaultWorkplace());
    // Never shown, yet it makes the collection-window query answer true.
    auto* remote = new VmInterimWorkplace(u"peer"_qs);
    QVERIFY(!remote->isVisible());
    QVERIFY(app->IsWindowVisible(VmWindowKinds::kWorkplaceWindow));
    QVERIFY(!app->GetLocalWorkplace());
    QVERIFY(!app->GetLocalURLManager());
    // Adding the same window twice yields two entries: RemoteWorkplaces keeps duplicates.
    app->AddRemoteWorkplace(remote);
    app->AddRemoteWorkplace(remote);
    QCOMPARE(app->RemoteWorkplaces().size(), 2);
    delete remote;
    // The extra window goes last, leaving the program with no window open for the silent query
    // below.
    other.reset();
    // No window open (the menus are no windows): an unlisted kind is answered false in silence.
    QVERIFY(!app->IsWindowVisible(2));
    // Still 1: the second unlisted query showed no new message.
    QCOMPARE(dialogs.CountWithMessage(u"Soory, winID 2not known"_qs), 1);
    // Reopens the collection window so the later slots find a default window again.
    MenuBar1::Instance()->Choose(u"WindowWorkplace"_qs);
}

void TestAppMenus::dropBoxCheckMark() {
    QVERIFY(!Checked().contains(u"WindowDropbox"_qs));
    MenuBar1::Instance()->Choose(u"WindowDropbox"_qs);
    QVERIFY(DropWindow::Existing());
    QVERIFY(Checked().contains(u"WindowDropbox"_qs));
    // Choosing it again only brings it to the front.
    DropWindow* box = DropWindow::Existing();
    MenuBar1::Instance()->Choose(u"WindowDropbox"_qs);
    // Still the same window: the second choice made no new drop box.
    QCOMPARE(DropWindow::Existing(), box);
    box->close();
    // The wait lets the close take effect before the check mark is read again.
    QTRY_VERIFY(!DropWindow::Existing());
    QVERIFY(!Checked().contains(u"WindowDropbox"_qs));
}

void TestAppMenus::sharingPropertiesOpenOnTheSharingTab() {
    MenuBar1::Instance()->Choose(u"HelpPreferences"_qs);
    PrefsWindow* dialog = App::Instance()->GetPrefsWindow();
    auto* tabs = dialog->findChild<QTabWidget*>(u"MainTabPanel"_qs);
    QCOMPARE(tabs->currentIndex(), 0);
    // Moved off the first tab so the next check shows the sharing command switches tabs rather
    // than keeping the current one.
    tabs->setCurrentIndex(2);
    MenuBar1::Instance()->Choose(u"NetworkURLSharingProperties"_qs);
    QCOMPARE(App::Instance()->GetPrefsWindow(), dialog);
    QCOMPARE(tabs->currentIndex(), 4);
    QVERIFY(dialog->isVisible());
    // Tracks the dialog's deletion; the wait below shows closing deletes it, so the next
    // Preferences choice builds a new dialog.
    QPointer<PrefsWindow> closed = dialog;
    dialog->close();
    QTRY_VERIFY(!closed);
    // A new dialog starts on the File tab.
    MenuBar1::Instance()->Choose(u"HelpPreferences"_qs);
    QCOMPARE(App::Instance()->GetPrefsWindow()->findChild<QTabWidget*>(u"MainTabPanel"_qs)->currentIndex(),
             0);
    App::Instance()->GetPrefsWindow()->close();
}

void TestAppMenus::commandsWithoutItems() {
    VmUrlOpenerRecorder opener;
    MenuBar1* bar = MenuBar1::Instance();
    // Each of these is bound to a command although the bar has no item for it.
    for (const QString& name : {u"ImportSafariBookmarks"_qs, u"LoggingShowLog"_qs, u"LoggingEnableLogging"_qs,
                                u"InternetVorlInfo"_qs, u"JoiniChatRoomMenue"_qs, u"kLHelpWebSupport"_qs}) {
        QVERIFY2(!bar->Item(name), qPrintable(name));
        QVERIFY2(bar->IsBound(name), qPrintable(name));
    }
    QVERIFY(!App::Instance()->GetLogManager()->IsEnabled());
    bar->Choose(u"LoggingEnableLogging"_qs);
    QVERIFY(App::Instance()->GetLogManager()->IsEnabled());
    bar->Choose(u"LoggingEnableLogging"_qs);
    bar->Choose(u"InternetVorlInfo"_qs);
    bar->Choose(u"kLHelpWebSupport"_qs);
    bar->Choose(u"JoiniChatRoomMenue"_qs);
    // Three openings: InternetVorlInfo, kLHelpWebSupport and JoiniChatRoomMenue, in the order
    // chosen; the logging choices open nothing.
    QCOMPARE(opener.Opened().size(), 3);
    QCOMPARE(opener.Opened().at(0).path(), u"/vorl_lan__EN.htm"_qs);
    QCOMPARE(opener.Opened().at(1).path(), u"/support/"_qs);
    QCOMPARE(opener.Opened().at(2).toString(), u"aim:gochat?roomname=TheVORLRoom"_qs);
    // Items without a handler stay disabled.
    bar->UpdateEnabling();
    QVERIFY(!bar->Item(u"WebDiskSyncMenu"_qs)->isEnabled());
}

void TestAppMenus::quitSetsTheFlagFirst() {
    // Records the exit codes the quit asks for, which the comparison below reads.
    VmTerminatorRecorder terminator;
    QVERIFY(!App::Instance()->IsAboutToQuit());
    MenuBar1::Instance()->Choose(u"FileQuit"_qs);
    QVERIFY(App::Instance()->IsAboutToQuit());
    // One quit, with code 0, after the flag was already set.
    QCOMPARE(terminator.QuitCodes(), QList<int>{0});
}

VM_APP_TEST_MAIN(TestAppMenus)
#include "TestAppMenus.moc"
