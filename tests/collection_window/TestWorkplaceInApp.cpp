#include "collection_window/VmShiftControl.h"
#include "collection_window/VmURLListModel.h"
#include "collection_window/VmWorkplaceServices.h"
#include "collection_window/WorkplaceDrawerWindow.h"
#include "collection_window/WorkplaceWindow.h"
#include "core/VmWindowKinds.h"
#include "model/VmUrlManager.h"
#include "support/VmAppTestMain.h"
#include "support/VmHeldWindowWatch.h"
#include "support/VmPlatformRecorders.h"
#include "support/VmRecordingWorkplaceServices.h"
#include "support/VmScriptedDialogs.h"
#include "support/VmScriptedPickers.h"
#include "support/VmTestSupport.h"
#include "support/VmWorkplaceFixture.h"
#include "widgets/MenuBar1.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

// The collection window inside the running application: it is the default and local window, it reaches the
// preferences and the document through the application, a cancelled quit leaves it refreshing, and a closed
// default window comes back local and empty, also while a peer's window is open.
class TestWorkplaceInApp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void defaultWindow();
    void cancelledQuitKeepsRefreshing();
    void menuShortcutsFromTheSearchField_data();
    void menuShortcutsFromTheSearchField();
    void drawerAfterRemoveAll();
    void busyPointerWhileTheWindowsWait();
    void closedDefaultWindowComesBack();
};

namespace {
WorkplaceWindow* Local() {
    return qobject_cast<WorkplaceWindow*>(App::Instance()->GetLocalWorkplace()->Window());
}
} // namespace

void TestWorkplaceInApp::initTestCase() {
    App::Instance()->SetWorkplaceFactory([] { return new WorkplaceWindow; });
    App::Instance()->MakeDefaultView();
    QSignalSpy opened(App::Instance(), &App::Opened);
    App::Instance()->Start();
    QVERIFY(opened.wait(5000));
}

void TestWorkplaceInApp::defaultWindow() {
    WorkplaceWindow* window = Local();
    QVERIFY(window);
    QCOMPARE(App::Instance()->ExistingDefaultWorkplace(), static_cast<VmWorkplace*>(window));
    QVERIFY(App::Instance()->IsWindowVisible(VmWindowKinds::kWorkplaceWindow));
    QCOMPARE(App::Instance()->GetLocalURLManager(), window->GetURLManager());
    // Its opening ran after the application's: the search type came from the preferences.
    QCOMPARE(window->findChild<QLabel*>(u"SearchTypeField"_s)->text(), u"URL:"_s);
    QVERIFY(!window->findChild<VmShiftControl*>(u"SplitterControl"_s)->BothWidthValid(58));
    QCOMPARE(window->windowTitle(), u" Collection : Smart Group Empty  [ unsaved ]"_s);
    window->ToogleDrawer();
    QVERIFY(App::Instance()->IsWindowVisible(VmWindowKinds::kWorkplaceDrawerWindow));
    window->ToogleDrawer();
}

void TestWorkplaceInApp::cancelledQuitKeepsRefreshing() {
    VmScriptedDialogs dialogs;
    VmTerminatorRecorder terminator;
    WorkplaceWindow* window = Local();
    window->GetURLManager()->AppendUrl(u"http://one.example/"_s);
    dialogs.ScriptAnswer(VmDialogButton::Cancel);
    MenuBar1::Instance()->Choose(u"FileQuit"_s);
    QCOMPARE(dialogs.Shown().size(), 1);
    QVERIFY(terminator.QuitCodes().isEmpty());
    QVERIFY(window->isVisible());
    QVERIFY(!App::Instance()->IsAboutToQuit());
    window->UpdateAllViews();
    QCOMPARE(window->URLModel()->rowCount(), 1);
}

void TestWorkplaceInApp::menuShortcutsFromTheSearchField_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("reached");
    // The first two are keys a text field of X11 takes for itself (end of line, delete the line).
    QTest::newRow("Ctrl+E URL Properties") << int(Qt::Key_E) << u"URLEdWindow"_s;
    QTest::newRow("Ctrl+U Multiload") << int(Qt::Key_U) << u"multiload http://one.example/"_s;
    QTest::newRow("Ctrl+D Copy to Download-Manager") << int(Qt::Key_D) << u"download http://one.example/"_s;
    QTest::newRow("Ctrl+I Analyse") << int(Qt::Key_I) << u"discover http://one.example/"_s;
}

// The URL menu's shortcuts reach their items while the search field, where the focus goes back after every
// new URL and every edit, has the focus.
void TestWorkplaceInApp::menuShortcutsFromTheSearchField() {
    QFETCH(int, key);
    QFETCH(QString, reached);
    VmRecordingWorkplaceServices services;
    VmInstallWorkplaceEditors();
    WorkplaceWindow* window = Local();
    if (window->GetURLManager()->IsNewURL(u"http://one.example/"_s))
        window->GetURLManager()->AppendUrl(u"http://one.example/"_s);
    window->UpdateAllViews();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window, VmTestSupport::kWindowSystemWait));
    QCOMPARE(window->URLModel()->rowCount(), 1);
    VmWorkplaceFixture::SelectURLRows(window, {0});
    QVERIFY(window->IsURLSelected());
    auto* search = window->findChild<QLineEdit*>(u"SearchField"_s);
    search->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(search->hasFocus(), VmTestSupport::kWindowSystemWait);
    QString editor;
    QTimer::singleShot(0, [&editor] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            editor = modal->objectName();
            modal->close();
        }
    });
    QTest::keyClick(search, Qt::Key(key), Qt::ControlModifier);
    const QString got = services.calls.isEmpty() ? editor : services.calls.join(u", "_s);
    QCOMPARE(got, reached);
}

// "Remove all URLs from collection" leaves the drawer showing no link: the one it showed is gone.
void TestWorkplaceInApp::drawerAfterRemoveAll() {
    VmScriptedDialogs dialogs;
    WorkplaceWindow* window = Local();
    for (const QString& address : {u"http://one.example/"_s, u"http://two.example/"_s}) {
        if (window->GetURLManager()->IsNewURL(address))
            window->GetURLManager()->AppendUrl(address);
    }
    window->UpdateAllViews();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    MenuBar1::Instance()->Choose(u"kLWorkplacekToogleDrawer"_s);
    QVERIFY(window->DrawerWindow());
    const auto shown = [window](const char* field) {
        return VmTestSupport::Child<QLabel>(window->DrawerWindow(), QString::fromLatin1(field))->text();
    };
    VmWorkplaceFixture::SelectURLRows(window, {1});
    QCOMPARE(shown("URLField"), window->URLModel()->URLAt(1)->GetProperty(u"1"_s));
    dialogs.ScriptAnswer(VmDialogButton::Alternate);
    MenuBar1::Instance()->Choose(u"CleanWorkplaceMenu"_s);
    QCOMPARE(window->GetURLManager()->GetNrOfURLs(), -1);
    for (const char* field :
         {"URLField", "TitleField", "KeywordsField", "RelatedToField", "LastDownloadField"})
        QCOMPARE(shown(field), u"-"_s);
    QVERIFY(!VmTestSupport::Child<QWidget>(window->DrawerWindow(), u"EditButton"_s)->isEnabled());
    window->ToogleDrawer();
}

// Opening, showing and saving a large collection hold the windows for a while: the busy pointer stands over
// them throughout, and a message that comes meanwhile has the ordinary pointer.
void TestWorkplaceInApp::busyPointerWhileTheWindowsWait() {
    VmScriptedPickers pickers;
    QTemporaryDir folder;
    const QString large = folder.filePath(u"large.tvr"_s);
    QStringList links;
    for (int i = 0; i < 100000; ++i)
        links.append(u"http://host%1.example/page/%2.html"_s.arg(i % 97).arg(i));
    QVERIFY(!VmTestSupport::SavedDocument(large, links).isEmpty());
    WorkplaceWindow* window = Local();
    QVERIFY(!window->GetURLManager()->IsDirty());
    const auto check = [](const VmHeldWindowWatch& watch, const char* what) {
        const auto [busy, spans] = watch.BusyOver(250);
        qInfo("%s held the windows: %s", what, qPrintable(spans));
        return busy;
    };
    {
        VmHeldWindowWatch watch;
        pickers.ScriptFile(large);
        MenuBar1::Instance()->Choose(u"FileOpen"_s);
        QCOMPARE(window->URLModel()->rowCount(), 100000);
        QTest::qWait(100);
        watch.Stop();
        QVERIFY(check(watch, "File > Open"));
    }
    window->GetURLManager()->AppendUrl(u"http://one.more.example/"_s);
    {
        VmHeldWindowWatch watch;
        MenuBar1::Instance()->Choose(u"FileSave"_s);
        QVERIFY(!window->GetURLManager()->IsDirty());
        QTest::qWait(100);
        watch.Stop();
        QVERIFY(check(watch, "File > Save"));
    }
    QTRY_VERIFY(!QGuiApplication::overrideCursor());

    // A document that cannot be read is said in the program's own message box.
    QFile broken(folder.filePath(u"broken.tvr"_s));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("PK\x03\x04 no zip after all");
    broken.close();
    VmDialogService* scripted = VmDialogService::Replace(nullptr);
    int pointer = -2;
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
        pointer = QGuiApplication::overrideCursor() ? int(QGuiApplication::overrideCursor()->shape()) : -1;
        QApplication::activeModalWidget()->close();
    });
    pickers.ScriptFile(broken.fileName());
    MenuBar1::Instance()->Choose(u"FileOpen"_s);
    VmDialogService::Replace(scripted);
    QVERIFY2(pointer != -2 && pointer != int(Qt::WaitCursor), qPrintable(QString::number(pointer)));
    QCOMPARE(window->URLModel()->rowCount(), 100001);
    // The pointer is given back once the loop has handled what the work left behind.
    QTRY_VERIFY(!QGuiApplication::overrideCursor());
}

void TestWorkplaceInApp::closedDefaultWindowComesBack() {
    VmScriptedDialogs dialogs;
    auto* remote = new WorkplaceWindow(nullptr, u"peer"_s);
    remote->show();
    QPointer<WorkplaceWindow> first = Local();
    dialogs.ScriptAnswer(VmDialogButton::Alternate);
    first->close();
    QTRY_VERIFY(first.isNull());
    QVERIFY(!App::Instance()->GetLocalWorkplace());
    auto* again = qobject_cast<WorkplaceWindow*>(App::Instance()->DefaultWorkplace()->Window());
    QVERIFY(again && again != remote);
    QVERIFY(again->IsLocalWorkplace());
    QCOMPARE(again->GetURLManager()->GetNrOfURLs(), -1);
    QCOMPARE(again->GetURLManager()->GetNrOfCategories(), 0);
    delete remote;
}

VM_APP_TEST_MAIN(TestWorkplaceInApp)
#include "TestWorkplaceInApp.moc"
