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
#include "support/VmDiskListing.h"
#include "support/VmDiskPasswordAnswerer.h"
#include "support/VmModalAnswer.h"
#include "support/VmPlatformRecorders.h"
#include "support/VmPrivateTempFolder.h"
#include "support/VmScriptedDav.h"
#include "support/VmScriptedDialogs.h"
#include "support/VmTestSupport.h"
#include "widgets/MenuBar1.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

using namespace Qt::StringLiterals;

// The network disk in the application, against a real WebDAV server (the tests' Apache, also behind a
// scripted proxy that holds a request) and a scripted one that holds any request for as long as the test
// likes: the collection window's own save prompt while a save runs, Quit and the closed collection window
// while a save waits on the server, a stopped upload that leaves nothing on the disk, the Smart Group shown
// after an open, one operation at a time across both windows, the disk address typed in the preferences, and
// Quit during a save.
class TestAppNetDiskServer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void savedWithoutDocumentOnlyOnceOnTheDisk_data();
    void savedWithoutDocumentOnlyOnceOnTheDisk();
    void quitOrClosingWhileTheServerWaits_data();
    void quitOrClosingWhileTheServerWaits();
    void stoppedUploadLeavesNoHiddenCopy_data();
    void stoppedUploadLeavesNoHiddenCopy();
    void openShowsTheNewCollectionsFirstGroup();
    void oneOperationAtATimeAcrossBothWindows();
    void addressTypedInThePreferencesIsUsed();
    void saveLandingWhileQuitAsks();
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
    // The disk at the Apache, behind the proxy, which holds every upload until released; its folder holds the
    // document "Mine.tvr" and another program's hidden upload. The current document is a saved one.
    void UseApacheBehindProxy();
    QDir ApacheFolder() const { return QDir(myApache.DocumentRoot() + u"/alice/Vorl"_s); }
    // The hidden uploads in the Apache's folder but the other program's.
    QStringList OwnHiddenUploads() const;
    static QString ForeignUpload() { return u".vorl-upload-000000000000-1x2y3z"_s; }
    // Lets the upload the proxy holds through to the Apache and waits until the Apache has answered it: the
    // upload is stored then, whatever became of the program that sent it.
    void LetTheUploadLand();
    // Ctrl+Q in the collection window.
    static void PressQuit();
    // The collections that reached the scripted server's PUTs from its request `from` on, read back, their
    // URLs each.
    QList<QStringList> UploadedCollections(qsizetype from) const;
    static void Click(QWidget* window, const QString& button) {
        auto* control = window->findChild<QAbstractButton*>(button);
        QVERIFY(control && control->isEnabled());
        QTest::mouseClick(control, Qt::LeftButton);
    }

    VmApacheDav myApache;
    VmScriptedHttpServer myServer;
    // In front of the Apache.
    VmScriptedHttpServer myProxy;
    // The program's disk tools but for their spans, for Quit: the program's own bound is a minute and a half.
    static constexpr int kQuitSpanSeconds = 3;
    static constexpr int kQuitConnectSeconds = 2;
    VmWebDAVTools myQuitTools{kQuitSpanSeconds, kQuitConnectSeconds};
    std::unique_ptr<VmDiskPasswordAnswerer> myPasswords;
    QTemporaryDir myFolder;
    std::unique_ptr<VmPrivateTempFolder> myTemporary;
};

void TestAppNetDiskServer::initTestCase() {
    QVERIFY2(myApache.Start(), qPrintable(myApache.Error()));
    QVERIFY(VmStartWithNetDisk(*App::Instance()));
    QVERIFY(dynamic_cast<VmWebDAVTools*>(&VmDiskTools::Current()));
}

void TestAppNetDiskServer::init() {
    myTemporary.reset();
    myTemporary = std::make_unique<VmPrivateTempFolder>();
    dynamic_cast<VmWebDAVTools&>(VmDiskTools::Current()).Reset();
    VmScriptedDav::Serve(myServer, {u"Listed.tvr"_s});
    myPasswords = std::make_unique<VmDiskPasswordAnswerer>(VmApacheDav::Password());
    UseScriptedDisk();
    // A test may have closed the collection window.
    if (!Store()) {
        App::Instance()->DefaultWorkplace()->Window()->show();
        QTRY_VERIFY(Store());
    }
}

void TestAppNetDiskServer::cleanup() {
    delete SaveToIDiskWindow::Instance();
    delete LoadFromIDiskWindow::Instance();
    // Whatever became of the listings, no temporary file is left.
    if (const std::unique_ptr<VmPrivateTempFolder> temporary = std::move(myTemporary)) {
        temporary->CheckNothingLeft();
    }
    myPasswords.reset();
    QDir(myApache.DocumentRoot() + u"/alice/Vorl"_s).removeRecursively();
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

void TestAppNetDiskServer::UseApacheBehindProxy() {
    QVERIFY(myApache.MakeFolder(VmApacheDav::User() + u"/Vorl"_s));
    QVERIFY(myApache.WriteFile(VmApacheDav::User() + u"/Vorl/Mine.tvr"_s, "the old document"));
    QVERIFY(myApache.WriteFile(VmApacheDav::User() + u"/Vorl/"_s + ForeignUpload(), "another program's"));
    myProxy.SetDefaultAnswer(VmScriptedHttpServer::Forward(myApache.Port()));
    myProxy.SetAnswer("PUT *", VmScriptedHttpServer::Held());
    SetPreference(QString::fromLatin1(VmWebDAV::kMacNewsDiskURLKey), myProxy.BaseUrl() + u"/{account}/"_s);
    SetPreference(u"Tovrin_iDiskNameDefault"_s, VmApacheDav::User());
    const QString path = myFolder.filePath(u"current.tvr"_s);
    QVERIFY(Store()->SaveToFile(QFileInfo(path), true));
    App::Instance()->SetCurrentOpenFI(QFileInfo(path));
    qInfo("the current document: %lld bytes", QFileInfo(path).size());
}

QStringList TestAppNetDiskServer::OwnHiddenUploads() const {
    QStringList names =
        ApacheFolder().entryList(QStringList{u".vorl-upload-*"_s}, QDir::Files | QDir::Hidden);
    names.removeOne(ForeignUpload());
    return names;
}

void TestAppNetDiskServer::LetTheUploadLand() {
    const qsizetype before = myProxy.ForwardedLines().size();
    const auto landed = [this, before] {
        const QStringList lines = myProxy.ForwardedLines().mid(before);
        return std::any_of(lines.cbegin(), lines.cend(), [](const QString& line) {
            return line.startsWith(u"PUT /alice/Vorl/.vorl-upload-"_s);
        });
    };
    myProxy.ReleaseHeld(VmScriptedHttpServer::Forward(myApache.Port()));
    QTRY_VERIFY_WITH_TIMEOUT(landed(), 10000);
}

void TestAppNetDiskServer::PressQuit() {
    QWidget* window = Workplace();
    QApplication::setActiveWindow(window);
    QTRY_COMPARE(QApplication::activeWindow(), window);
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
}

QList<QStringList> TestAppNetDiskServer::UploadedCollections(qsizetype from) const {
    QList<QStringList> collections;
    for (const VmScriptedHttpServer::Request& request : myServer.ParsedRequests().mid(from)) {
        if (request.method != "PUT") {
            continue;
        }
        const QString path = myFolder.filePath(u"uploaded.tvr"_s);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(request.body) != request.body.size()) {
            return {};
        }
        file.close();
        VmUrlManager uploaded(false);
        QStringList urls;
        if (uploaded.LoadFromFile(QFileInfo(path))) {
            for (int i = 0; i <= uploaded.GetNrOfURLs(); ++i) {
                urls.append(uploaded.GetUrlUsingIndex(i)->GetProperty(u"1"_s));
            }
        }
        collections.append(urls);
    }
    return collections;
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

// A save owns what it saves from the moment Save is pressed, so whatever waits on the server (the mount, the
// collection folder, the upload) nothing the user does meanwhile takes the collection away. Quit asks about
// the save before anything else: "Continue Saving" keeps everything open and the save delivers the
// collection; "Stop Saving" leaves the collection there and unsaved, so the collection window's own question
// follows (answered Cancel, the program goes on). The collection window closed without saving, the save still
// delivers the collection.
enum class DiskSaveInterruption { QuitAndContinue, QuitAndStop, CloseTheCollection };
Q_DECLARE_METATYPE(DiskSaveInterruption)

void TestAppNetDiskServer::quitOrClosingWhileTheServerWaits_data() {
    QTest::addColumn<QByteArray>("waitsAt");
    QTest::addColumn<DiskSaveInterruption>("action");
    const QList<QPair<const char*, QByteArray>> requests{
        {"mount", "PROPFIND /alice/"}, {"collection folder", "MKCOL *"}, {"upload", "PUT *"}};
    const QList<QPair<const char*, DiskSaveInterruption>> actions{
        {"Quit, Continue Saving", DiskSaveInterruption::QuitAndContinue},
        {"Quit, Stop Saving", DiskSaveInterruption::QuitAndStop},
        {"collection window closed", DiskSaveInterruption::CloseTheCollection}};
    for (const auto& [where, request] : requests) {
        for (const auto& [what, action] : actions) {
            QTest::addRow("%s; %s", where, what) << request << action;
        }
    }
}

void TestAppNetDiskServer::quitOrClosingWhileTheServerWaits() {
    QFETCH(QByteArray, waitsAt);
    QFETCH(DiskSaveInterruption, action);
    // A new collection of five links, saved nowhere.
    MenuBar1::Instance()->Choose(u"FileNew"_s);
    QVERIFY(!App::Instance()->GetOpenFI());
    QCOMPARE(Store()->GetNrOfURLs(), -1);
    QStringList urls;
    for (int i = 1; i <= 5; ++i) {
        urls.append(u"https://link%1.example/"_s.arg(i));
        Store()->AppendUrl(urls.constLast());
    }
    QVERIFY(Store()->IsDirty());
    const QString probe = myFolder.filePath(u"probe.tvr"_s);
    QVERIFY(Store()->SaveToFile(QFileInfo(probe), false));
    const auto serve = [this, &probe] {
        VmScriptedDav::Serve(myServer, {u"Listed.tvr"_s});
        myServer.SetAnswer("PROPFIND " + VmScriptedDav::DocumentPath(u"mylinks.tvr"_s),
                           VmScriptedDav::Stored(u"mylinks.tvr"_s, QFileInfo(probe).size()));
    };
    serve();
    const VmScriptedHttpServer::Answer usual =
        waitsAt.startsWith("PROPFIND")
            ? VmScriptedHttpServer::Reply(207, VmScriptedDav::Multistatus({"/alice/"}))
        : waitsAt.startsWith("MKCOL") ? VmScriptedHttpServer::Reply(405, "exists")
                                      : VmScriptedHttpServer::Reply(201, "created");
    myServer.SetAnswer(waitsAt, VmScriptedHttpServer::Held());
    const qsizetype before = myServer.RequestLines().size();
    VmTerminatorRecorder terminator;
    VmScriptedDialogs dialogs;
    QPointer<SaveToIDiskWindow> window = StartSave(u"mylinks"_s);
    QTRY_COMPARE(myServer.HeldCount(), 1);
    QPointer<WorkplaceWindow> workplace = Workplace();
    const QString savePrompt = u"Save unsaved changes to new file?"_s;
    switch (action) {
    case DiskSaveInterruption::QuitAndContinue:
        dialogs.ScriptAnswer(VmDialogButton::Cancel);
        PressQuit();
        QCOMPARE(dialogs.Messages(), QStringList{VmNetDiskWindow::StopSavingText()});
        break;
    case DiskSaveInterruption::QuitAndStop:
        dialogs.ScriptAnswer(VmDialogButton::Action);
        dialogs.ScriptAnswer(VmDialogButton::Cancel);
        PressQuit();
        QCOMPARE(dialogs.Messages(), (QStringList{VmNetDiskWindow::StopSavingText(), savePrompt}));
        break;
    case DiskSaveInterruption::CloseTheCollection:
        dialogs.ScriptAnswer(VmDialogButton::Alternate);
        workplace->close();
        QCOMPARE(dialogs.Messages(), QStringList{savePrompt});
        QTRY_VERIFY(workplace.isNull() || !workplace->isVisible());
        break;
    }
    QVERIFY(terminator.QuitCodes().isEmpty());
    QVERIFY(!App::Instance()->IsAboutToQuit());
    QVERIFY(window);
    serve();
    if (action == DiskSaveInterruption::QuitAndStop) {
        // The collection is still there, still unsaved, and nothing of it reaches the disk's document.
        QVERIFY(!window->IsOperationRunning());
        QVERIFY(workplace && workplace->isVisible());
        QCOMPARE(Store()->GetNrOfURLs(), 4);
        QVERIFY(Store()->IsDirty());
        myServer.ReleaseHeld(usual);
        if (waitsAt.startsWith("PUT")) {
            QTRY_VERIFY(
                myServer.RequestLines().constLast().startsWith(u"DELETE /alice/Vorl/.vorl-upload-"_s));
        } else {
            // Cut off where it waited: nothing follows.
            QTRY_COMPARE(myServer.HeldCount(), 0);
        }
        const QStringList lines = myServer.RequestLines().mid(before);
        QVERIFY(std::none_of(lines.cbegin(), lines.cend(),
                             [](const QString& line) { return line.startsWith(u"MOVE "_s); }));
        QCOMPARE(dialogs.Messages().size(), 2);
        return;
    }
    myServer.ReleaseHeld(usual);
    QTRY_VERIFY_WITH_TIMEOUT(!window->IsOperationRunning(), 20000);
    // Nothing more was said: no failure, no missing collection.
    QCOMPARE(dialogs.Messages().size(), 1);
    QCOMPARE(UploadedCollections(before), QList<QStringList>{urls});
    const QStringList lines = myServer.RequestLines().mid(before);
    QVERIFY(std::any_of(lines.cbegin(), lines.cend(), [](const QString& line) {
        return line.startsWith(u"MOVE /alice/Vorl/.vorl-upload-"_s);
    }));
    if (action == DiskSaveInterruption::QuitAndContinue) {
        QVERIFY(workplace && workplace->isVisible());
        QCOMPARE(Store()->GetNrOfURLs(), 4);
        QVERIFY(!Store()->IsDirty());
    }
}

// "Stop Saving" while the server holds an upload it has whole: the server may still store it, so its hidden
// copy is removed once the server has answered, and the disk keeps its old document and nothing more. When
// the program ended before that answer (nothing here can remove the copy then), the next save to the folder
// removes it; hidden uploads of other programs stay, they may be on their way.
void TestAppNetDiskServer::stoppedUploadLeavesNoHiddenCopy_data() {
    QTest::addColumn<bool>("programEnds");
    QTest::newRow("the server answers later") << false;
    QTest::newRow("the program ends first") << true;
}

void TestAppNetDiskServer::stoppedUploadLeavesNoHiddenCopy() {
    QFETCH(bool, programEnds);
    UseApacheBehindProxy();
    if (QTest::currentTestFailed()) {
        return;
    }
    VmScriptedDialogs dialogs;
    QPointer<SaveToIDiskWindow> window = StartSave(u"Mine"_s);
    QTRY_COMPARE_WITH_TIMEOUT(myProxy.HeldCount(), 1, 20000);
    dialogs.ScriptAnswer(VmDialogButton::Action);
    window->close();
    QCOMPARE(dialogs.Messages(), QStringList{VmNetDiskWindow::StopSavingText()});
    QTRY_VERIFY(window.isNull());
    if (programEnds) {
        dynamic_cast<VmWebDAVTools&>(VmDiskTools::Current()).Reset();
    }
    LetTheUploadLand();
    if (programEnds) {
        // Stored after all, and left there until the next save to the folder.
        QCOMPARE(OwnHiddenUploads().size(), 1);
        myProxy.SetAnswer("PUT *", VmScriptedHttpServer::Forward(myApache.Port()));
        window = StartSave(u"Other"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!window->IsOperationRunning(), 20000);
        QVERIFY(QFileInfo::exists(ApacheFolder().filePath(u"Other.tvr"_s)));
    }
    QTRY_COMPARE_WITH_TIMEOUT(OwnHiddenUploads(), QStringList(), 10000);
    QVERIFY(QFileInfo::exists(ApacheFolder().filePath(ForeignUpload())));
    QFile kept(ApacheFolder().filePath(u"Mine.tvr"_s));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("the old document"));
    QCOMPARE(dialogs.Messages().size(), 1);
    App::Instance()->CleanLocalFileReference();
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
    QCOMPARE(VmDiskListing::Count(window), 1);
    VmDiskListing::ClickRow(window, 0);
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
    QCOMPARE(VmDiskListing::Count(save), 2);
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
    QCOMPARE(VmDiskListing::Names(window), QStringList{u"Listed.tvr"_s});
}

// The save lands while Quit's question about it is up (the real message box): the question, which would say
// "still saving" of a save that is done, goes by itself, and the quit goes on to the collection window's own
// question (the collection changed after Save was pressed), whose Cancel keeps the program.
void TestAppNetDiskServer::saveLandingWhileQuitAsks() {
    App::Instance()->CleanLocalFileReference();
    Store()->AppendUrl(u"https://landing.example/"_s);
    const QString probe = myFolder.filePath(u"probe.tvr"_s);
    QVERIFY(Store()->SaveToFile(QFileInfo(probe), false));
    myServer.SetAnswer("PROPFIND " + VmScriptedDav::DocumentPath(u"Mine.tvr"_s),
                       VmScriptedDav::Stored(u"Mine.tvr"_s, QFileInfo(probe).size()));
    myServer.SetAnswer("PUT *", VmScriptedHttpServer::Held());
    const qsizetype before = myServer.RequestLines().size();
    VmTerminatorRecorder terminator;
    QPointer<SaveToIDiskWindow> window = StartSave(u"Mine"_s);
    QTRY_COMPARE(myServer.HeldCount(), 1);
    Store()->AppendUrl(u"https://changed-meanwhile.example/"_s);
    QStringList asked;
    bool wentByItself = false;
    VmModalAnswer<QMessageBox> answer([&](QMessageBox& box) {
        asked << box.text();
        if (box.text() == VmNetDiskWindow::StopSavingText()) {
            myServer.ReleaseHeld(VmScriptedHttpServer::Reply(201, "created"));
            QTRY_VERIFY_WITH_TIMEOUT(!box.isVisible(), 10000);
            wentByItself = true;
            return;
        }
        const QList<QAbstractButton*> buttons = box.buttons();
        for (QAbstractButton* button : buttons) {
            if (button->text() == u"Cancel"_s) {
                button->click();
            }
        }
    });
    VmDialogService* scripted = VmDialogService::Replace(nullptr);
    PressQuit();
    VmDialogService::Replace(scripted);
    QVERIFY(wentByItself);
    QCOMPARE(asked, (QStringList{VmNetDiskWindow::StopSavingText(), u"Save unsaved changes to new file?"_s}));
    QVERIFY(terminator.QuitCodes().isEmpty());
    QVERIFY(!App::Instance()->IsAboutToQuit());
    QVERIFY(Workplace()->isVisible());
    QVERIFY(Store()->IsDirty());
    QVERIFY(!window || !window->IsOperationRunning());
    QCOMPARE(UploadedCollections(before).size(), 1);
}

// Quit during a save asks first: "Continue Saving" keeps the program and the save going. "Stop Saving" ends
// the save at once and every window closes, but the program, through its own end, ends only once the upload
// the server holds whole has been answered and its hidden copy taken away from the disk: ended before, it
// would leave the server to store that copy with nobody left to remove it. A server that never answers, the
// upload nor the removal after it (VORL_TEST_UPLOAD_ANSWER=never, a run of its own: Quit ends the
// application), holds the end no longer than the disk tools' bound, their slow span and connection time-out
// (the program's, a minute and a half; a few seconds here), though it holds an upload of some 20 KB, which it
// is given 20 seconds to answer.
void TestAppNetDiskServer::quitDuringASaveAsksFirst() {
    const bool answers = qEnvironmentVariable("VORL_TEST_UPLOAD_ANSWER") != u"never"_s;
    VmDiskTools::Replace(&myQuitTools);
    // Links of random characters, which the document's compression cannot shrink much.
    QRandomGenerator random(48);
    for (int i = 0; i < 200; ++i) {
        QString url = u"https://quit.example/"_s;
        for (int c = 0; c < 100; ++c) {
            url += QChar(u'a' + random.bounded(26));
        }
        Store()->AppendUrl(url);
    }
    UseApacheBehindProxy();
    if (QTest::currentTestFailed()) {
        return;
    }
    VmTerminatorRecorder terminator;
    VmScriptedDialogs dialogs;
    QPointer<SaveToIDiskWindow> window = StartSave(u"Mine"_s);
    QTRY_COMPARE_WITH_TIMEOUT(myProxy.HeldCount(), 1, 20000);
    dialogs.ScriptAnswer(VmDialogButton::Cancel);
    MenuBar1::Instance()->Choose(u"FileQuit"_s);
    QCOMPARE(dialogs.Shown().size(), 1);
    QCOMPARE(dialogs.Shown().at(0).message, VmNetDiskWindow::StopSavingText());
    QVERIFY(terminator.QuitCodes().isEmpty());
    QVERIFY(!App::Instance()->IsAboutToQuit());
    QVERIFY(window && window->IsOperationRunning());
    QCOMPARE(myProxy.HeldCount(), 1);

    if (!answers) {
        myProxy.SetAnswer("DELETE *", VmScriptedHttpServer::Held());
    }
    const qsizetype before = myProxy.ForwardedLines().size();
    const auto forwarded = [this, before](const QString& start) {
        const QStringList lines = myProxy.ForwardedLines().mid(before);
        return std::any_of(lines.cbegin(), lines.cend(),
                           [&start](const QString& line) { return line.startsWith(start); });
    };
    // The program's own end, not the tests' recorder: Quit ends the event loop when the program ends.
    VmTerminator* recorder = VmTerminator::Replace(nullptr);
    QSignalSpy ending(App::Instance(), &App::Ending);
    QElapsedTimer clock;
    bool windowsClosed = false;
    bool ranOn = false;
    // The steps go with the test, whether the loop ran them or not.
    QObject steps;
    QTimer::singleShot(0, &steps, [&] {
        dialogs.ScriptAnswer(VmDialogButton::Action);
        clock.start();
        MenuBar1::Instance()->Choose(u"FileQuit"_s);
        const QWidgetList windows = QApplication::topLevelWidgets();
        windowsClosed = std::none_of(windows.cbegin(), windows.cend(),
                                     [](const QWidget* top) { return App::KeepsProgramRunning(top); });
        // A second later the program still runs, its windows gone, and the server answers (or not).
        QTimer::singleShot(1000, &steps, [&] {
            ranOn = true;
            if (answers) {
                myProxy.ReleaseHeld(VmScriptedHttpServer::Forward(myApache.Port()));
            }
        });
    });
    // Should nothing end the loop, the test does.
    constexpr int kBound = (kQuitSpanSeconds + kQuitConnectSeconds) * 1000;
    QTimer::singleShot(kBound + 60000, &steps, [] { App::exit(99); });
    const int code = App::exec();
    const qint64 elapsed = clock.elapsed();
    VmTerminator::Replace(recorder);
    qInfo("the program ended %.1f s after Quit", double(elapsed) / 1000);
    // The program has ended: whatever it still had on its way goes with it.
    dynamic_cast<VmWebDAVTools&>(VmDiskTools::Current()).Reset();
    QCOMPARE(dialogs.Shown().size(), 2);
    QVERIFY(windowsClosed);
    QCOMPARE(ending.size(), 1);
    if (answers) {
        // Had the program not waited for it, the server would store the upload now.
        if (!forwarded(u"PUT /alice/Vorl/.vorl-upload-"_s)) {
            LetTheUploadLand();
        }
        QCOMPARE(OwnHiddenUploads(), QStringList());
        // The proxy notes a request once the server behind it has closed the connection.
        QTRY_VERIFY(forwarded(u"DELETE /alice/Vorl/.vorl-upload-"_s));
        QVERIFY(ranOn);
    } else {
        QVERIFY2(elapsed >= kBound - 500 && elapsed < kBound + 8000, qPrintable(QString::number(elapsed)));
        myProxy.ReleaseHeld(VmScriptedHttpServer::Reply(503, "gone"));
    }
    QCOMPARE(code, 0);
    QVERIFY(window.isNull());
    QFile kept(ApacheFolder().filePath(u"Mine.tvr"_s));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("the old document"));
}

VM_APP_TEST_MAIN(TestAppNetDiskServer)
#include "TestAppNetDiskServer.moc"
