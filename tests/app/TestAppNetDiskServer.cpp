#include "app/VmAppNetDisk.h"
#include "collection_window/VmCategoryListModel.h"
#include "collection_window/VmURLListModel.h"
#include "collection_window/WorkplaceWindow.h"
#include "model/VmCategory.h"
#include "model/VmPreferences.h"
#include "model/VmUrlManager.h"
#include "netdisk/LoadFromIDiskWindow.h"
#include "netdisk/SaveToIDiskWindow.h"
#include "netdisk/VmWebDAVTools.h"
#include "support/VmApacheDav.h"
#include "support/VmAppTestMain.h"
#include "support/VmDiskPasswordAnswerer.h"
#include "support/VmPlatformRecorders.h"
#include "support/VmScriptedDav.h"
#include "support/VmScriptedDialogs.h"
#include "support/VmTestSupport.h"
#include "widgets/MenuBar1.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

// The network disk in the application, against a real WebDAV server (the tests' Apache) and a scripted one
// that holds an upload for as long as the test likes: the collection window's own save prompt while a save
// runs, the Smart Group shown after an open, one operation at a time across both windows, the disk address
// typed in the preferences, and Quit during a save.
class TestAppNetDiskServer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void savedWithoutDocumentOnlyOnceOnTheDisk_data();
    void savedWithoutDocumentOnlyOnceOnTheDisk();
    void openShowsTheNewCollectionsFirstGroup();
    void oneOperationAtATimeAcrossBothWindows();
    void addressTypedInThePreferencesIsUsed();
    // Quits the application: the last test.
    void quitDuringASaveAsksFirst();

private:
    static VmUrlManager* Store() { return App::Instance()->GetLocalURLManager(); }
    static WorkplaceWindow* Workplace() {
        return qobject_cast<WorkplaceWindow*>(App::Instance()->DefaultWorkplace()->Window());
    }
    static void SetPreference(const QString& key, const QString& value) {
        App::Instance()->GetPreferences()->SetProperty(key, VmValue(value));
    }
    // The disk at the scripted server (kind 2, "alice").
    void UseScriptedDisk();
    SaveToIDiskWindow* StartSave(const QString& name);
    static void Click(QWidget* window, const QString& button) {
        auto* control = window->findChild<QAbstractButton*>(button);
        QVERIFY(control && control->isEnabled());
        QTest::mouseClick(control, Qt::LeftButton);
    }

    VmApacheDav myApache;
    VmScriptedHttpServer myServer;
    std::unique_ptr<VmDiskPasswordAnswerer> myPasswords;
    QTemporaryDir myFolder;
};

void TestAppNetDiskServer::initTestCase() {
    QVERIFY2(myApache.Start(), qPrintable(myApache.Error()));
    App* app = App::Instance();
    app->SetWorkplaceFactory([] { return new WorkplaceWindow; });
    app->MakeDefaultView();
    VmAppNetDisk::Install(*app);
    QSignalSpy opened(app, &App::Opened);
    app->Start();
    QVERIFY(opened.wait(5000));
    QVERIFY(dynamic_cast<VmWebDAVTools*>(&VmDiskTools::Current()));
}

void TestAppNetDiskServer::init() {
    dynamic_cast<VmWebDAVTools&>(VmDiskTools::Current()).Reset();
    VmScriptedDav::Serve(myServer, {u"Listed.tvr"_s});
    myPasswords = std::make_unique<VmDiskPasswordAnswerer>(VmApacheDav::Password());
    UseScriptedDisk();
}

void TestAppNetDiskServer::cleanup() {
    delete SaveToIDiskWindow::Instance();
    delete LoadFromIDiskWindow::Instance();
    myPasswords.reset();
    // The next test starts from a collection that asks nothing (none after Quit).
    if (VmUrlManager* store = Store()) {
        store->MarkSavedIfUnchanged(store->ChangeStamp());
    }
}

void TestAppNetDiskServer::UseScriptedDisk() {
    SetPreference(u"Tovrin_iDiskType"_s, u"1"_s);
    SetPreference(u"Tovrin_iDiskNameDefault"_s, VmScriptedDav::Account());
    SetPreference(QString::fromLatin1(VmWebDAV::kMacNewsDiskURLKey), VmScriptedDav::AddressPattern(myServer));
}

SaveToIDiskWindow* TestAppNetDiskServer::StartSave(const QString& name) {
    MenuBar1::Instance()->Choose(u"SaveToIDiscMenu"_s);
    SaveToIDiskWindow* window = SaveToIDiskWindow::Instance();
    window->findChild<QLineEdit*>(u"SaveAsNameField"_s)->setText(name);
    QTest::mouseClick(window->findChild<QPushButton*>(u"SaveButton"_s), Qt::LeftButton);
    return window;
}

// A collection without a document reaches the disk as a temporary document; until that document is in place
// and checked there, the collection keeps its unsaved mark, so closing its window asks as usual. Changed
// meanwhile, it keeps the mark for good; refused by the disk, too.
void TestAppNetDiskServer::savedWithoutDocumentOnlyOnceOnTheDisk_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("changedMeanwhile");
    QTest::addColumn<bool>("saved");
    QTest::newRow("kept by the disk") << 201 << false << true;
    QTest::newRow("changed meanwhile") << 201 << true << false;
    QTest::newRow("refused by the disk") << 507 << false << false;
}

void TestAppNetDiskServer::savedWithoutDocumentOnlyOnceOnTheDisk() {
    QFETCH(int, status);
    QFETCH(bool, changedMeanwhile);
    QFETCH(bool, saved);
    App::Instance()->CleanLocalFileReference();
    Store()->AppendUrl(u"https://unsaved.example/"_s + QString::number(status));
    const QString probe = myFolder.filePath(u"probe.tvr"_s);
    QVERIFY(Store()->SaveToFile(QFileInfo(probe), false));
    myServer.SetAnswer("PROPFIND " + VmScriptedDav::DocumentPath(u"Mine.tvr"_s),
                       VmScriptedDav::Stored(u"Mine.tvr"_s, QFileInfo(probe).size()));
    myServer.SetAnswer("PUT *", VmScriptedHttpServer::Held());
    VmScriptedDialogs dialogs;
    SaveToIDiskWindow* window = StartSave(u"Mine"_s);
    QTRY_COMPARE(myServer.HeldCount(), 1);
    QVERIFY(Store()->IsDirty());
    // The collection window's own prompt: the collection is not saved yet. Cancel keeps the window.
    dialogs.ScriptAnswer(VmDialogButton::Cancel);
    Workplace()->close();
    QCOMPARE(dialogs.Shown().size(), 1);
    QCOMPARE(dialogs.Shown().at(0).message, u"Save unsaved changes to new file?"_s);
    QVERIFY(Workplace()->isVisible());
    if (changedMeanwhile) {
        Store()->AppendUrl(u"https://added.example/"_s);
    }
    myServer.ReleaseHeld(VmScriptedHttpServer::Reply(status, "answer"));
    QTRY_VERIFY_WITH_TIMEOUT(!window->IsOperationRunning(), 20000);
    QCOMPARE(Store()->IsDirty(), !saved);
    QCOMPARE(dialogs.Shown().size(), saved || changedMeanwhile ? 1 : 3);
    QVERIFY(!App::Instance()->GetOpenFI());
}

// After an open the window shows the new collection from its first Smart Group, whatever group was shown
// before: a group of the same name in the new collection would otherwise show none of its links.
void TestAppNetDiskServer::openShowsTheNewCollectionsFirstGroup() {
    SetPreference(QString::fromLatin1(VmWebDAV::kMacNewsDiskURLKey), myApache.BaseURL() + u"{account}/"_s);
    QVERIFY(myApache.MakeFolder(VmApacheDav::User() + u"/Vorl"_s));
    VmUrlManager remote(false);
    remote.AppendUrl(u"https://one.example/"_s);
    remote.AppendUrl(u"https://two.example/"_s);
    remote.AddCategory(std::make_shared<VmCategory>(u"Work"_s, u"work.example"_s, QString()));
    const QString path = myFolder.filePath(u"remote.tvr"_s);
    QVERIFY(remote.SaveToFile(QFileInfo(path), true));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(myApache.WriteFile(VmApacheDav::User() + u"/Vorl/Remote.tvr"_s, file.readAll()));
    // "Work" shown in the local collection.
    Store()->AddCategory(std::make_shared<VmCategory>(u"Work"_s, u"work.example"_s, QString()));
    Store()->MarkSavedIfUnchanged(Store()->ChangeStamp());
    WorkplaceWindow* workplace = Workplace();
    workplace->UpdateAllViews();
    auto* groups = workplace->findChild<QAbstractItemView*>(u"CatListBox"_s);
    const QModelIndexList work = workplace->CategoryModel()->match(workplace->CategoryModel()->index(0, 0),
                                                                   Qt::DisplayRole, u"Work"_s);
    QCOMPARE(work.size(), 1);
    QTest::mouseClick(groups->viewport(), Qt::LeftButton, {}, groups->visualRect(work.at(0)).center());
    QCOMPARE(workplace->CurrentCategoryName(), u"Work"_s);

    SetPreference(u"Tovrin_iDiskNameDefault"_s, VmApacheDav::User());
    MenuBar1::Instance()->Choose(u"LoadFromIDiskMenu"_s);
    LoadFromIDiskWindow* window = LoadFromIDiskWindow::Instance();
    Click(window, u"ReloadButton"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!window->IsOperationRunning(), 20000);
    auto* list = window->findChild<QTreeWidget*>(u"IDiskListBox"_s);
    QCOMPARE(list->topLevelItemCount(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->topLevelItem(0)).center());
    Click(window, u"OpenButton"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!window->IsOperationRunning(), 20000);
    QCOMPARE(workplace->CurrentCategoryName(), u"All URLs"_s);
    QCOMPARE(workplace->URLModel()->rowCount(), 2);
    QCOMPARE(Store()->GetNrOfURLs(), 1);
    QVERIFY(!App::Instance()->GetOpenFI());
}

// The disk serves one operation at a time: while the save window's upload runs, the open window's Connect
// is off, so it cannot unmount the disk under the save, whose listing then shows the saved document.
void TestAppNetDiskServer::oneOperationAtATimeAcrossBothWindows() {
    const QString path = myFolder.filePath(u"current.tvr"_s);
    QVERIFY(Store()->SaveToFile(QFileInfo(path), true));
    App::Instance()->SetCurrentOpenFI(QFileInfo(path));
    myServer.SetAnswer("PROPFIND " + VmScriptedDav::DocumentPath(u"Mine.tvr"_s),
                       VmScriptedDav::Stored(u"Mine.tvr"_s, QFileInfo(path).size()));
    myServer.SetAnswer("PUT *", VmScriptedHttpServer::Held());
    MenuBar1::Instance()->Choose(u"LoadFromIDiskMenu"_s);
    LoadFromIDiskWindow* open = LoadFromIDiskWindow::Instance();
    SaveToIDiskWindow* save = StartSave(u"Mine"_s);
    QTRY_COMPARE(myServer.HeldCount(), 1);
    auto* connect = open->findChild<QAbstractButton*>(u"ReloadButton"_s);
    QVERIFY(!connect->isEnabled());
    QTest::mouseClick(connect, Qt::LeftButton);
    QVERIFY(!open->IsOperationRunning());
    VmScriptedDav::Serve(myServer, {u"Listed.tvr"_s, u"Mine.tvr"_s});
    myServer.ReleaseHeld(VmScriptedHttpServer::Reply(201, "created"));
    QTRY_VERIFY_WITH_TIMEOUT(!save->IsOperationRunning(), 20000);
    QCOMPARE(save->findChild<QTreeWidget*>(u"IDiskListBox"_s)->topLevelItemCount(), 2);
    QVERIFY(connect->isEnabled());
    App::Instance()->CleanLocalFileReference();
}

// The disk address typed in the preferences is the one the next Connect uses.
void TestAppNetDiskServer::addressTypedInThePreferencesIsUsed() {
    SetPreference(u"Tovrin_iDiskType"_s, u"0"_s);
    SetPreference(QString::fromLatin1(VmWebDAV::kMacNewsDiskURLKey), VmWebDAV::DefaultMacNewsDiskURL());
    MenuBar1::Instance()->Choose(u"HelpPreferences"_s);
    QWidget* preferences = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == u"PrefsWindow"_s && top->isVisible()) {
            preferences = top;
        }
    }
    QVERIFY(preferences);
    auto* tabs = preferences->findChild<QTabWidget*>(u"MainTabPanel"_s);
    tabs->setCurrentWidget(preferences->findChild<QWidget*>(u"InternetPage"_s));
    auto* kind = preferences->findChild<QComboBox*>(u"iDiskTypePopup"_s);
    kind->setFocus();
    QTest::keyClick(kind, Qt::Key_Down);
    QCOMPARE(kind->currentIndex(), 1);
    auto* address = preferences->findChild<QLineEdit*>(u"iDiskURLField"_s);
    QCOMPARE(address->text(), VmWebDAV::DefaultMacNewsDiskURL());
    address->setFocus();
    address->selectAll();
    QTest::keyClicks(address, VmScriptedDav::AddressPattern(myServer));
    QTest::mouseClick(preferences->findChild<QPushButton*>(u"PushButton1"_s), Qt::LeftButton);
    QTRY_VERIFY(!preferences->isVisible());

    MenuBar1::Instance()->Choose(u"LoadFromIDiskMenu"_s);
    LoadFromIDiskWindow* window = LoadFromIDiskWindow::Instance();
    QCOMPARE(window->findChild<QComboBox*>(u"IDiskTypePopup"_s)->currentIndex(), 1);
    const qsizetype before = myServer.RequestLines().size();
    Click(window, u"ReloadButton"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!window->IsOperationRunning(), 20000);
    QCOMPARE(myServer.RequestLines().mid(before).value(0), u"PROPFIND /alice/ HTTP/1.0"_s);
    auto* list = window->findChild<QTreeWidget*>(u"IDiskListBox"_s);
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(list->topLevelItem(0)->text(0), u"Listed.tvr"_s);
}

// Quit during a save asks first: "Continue Saving" keeps the program and the save going, "Stop Saving" ends
// the save at once, takes the part of the upload away from the disk, and quits.
void TestAppNetDiskServer::quitDuringASaveAsksFirst() {
    const QString path = myFolder.filePath(u"current.tvr"_s);
    QVERIFY(Store()->SaveToFile(QFileInfo(path), true));
    App::Instance()->SetCurrentOpenFI(QFileInfo(path));
    myServer.SetAnswer("PUT *", VmScriptedHttpServer::Held());
    VmTerminatorRecorder terminator;
    VmScriptedDialogs dialogs;
    QPointer<SaveToIDiskWindow> window = StartSave(u"Mine"_s);
    QTRY_COMPARE(myServer.HeldCount(), 1);
    dialogs.ScriptAnswer(VmDialogButton::Cancel);
    MenuBar1::Instance()->Choose(u"FileQuit"_s);
    QCOMPARE(dialogs.Shown().size(), 1);
    QCOMPARE(dialogs.Shown().at(0).message, VmNetDiskWindow::StopSavingText());
    QVERIFY(terminator.QuitCodes().isEmpty());
    QVERIFY(!App::Instance()->IsAboutToQuit());
    QVERIFY(window && window->IsOperationRunning());
    QCOMPARE(myServer.HeldCount(), 1);

    dialogs.ScriptAnswer(VmDialogButton::Action);
    MenuBar1::Instance()->Choose(u"FileQuit"_s);
    QCOMPARE(dialogs.Shown().size(), 2);
    QCOMPARE(terminator.QuitCodes(), QList<int>{0});
    QTRY_VERIFY(window.isNull());
    QTRY_VERIFY(myServer.RequestLines().constLast().startsWith(u"DELETE /alice/Vorl/.vorl-upload-"_s));
}

VM_APP_TEST_MAIN(TestAppNetDiskServer)
#include "TestAppNetDiskServer.moc"
