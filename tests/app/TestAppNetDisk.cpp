/*
 * Runs the network disk's Save and Load windows inside the started application on recording disk
 * tools, and checks how saving and opening change the local collection, the current document and
 * the recorded last file. initTestCase writes a preference file before the start, then enables
 * logging. init and cleanup give each test fresh scripted dialogs and tools and delete both disk
 * windows, so no window carries state into the next test. OpenFromDisk is the shared open path: it
 * scripts the download and a one-entry listing, reloads, picks the row and opens. Document
 * supplies the saved-collection bytes.
 */
#include "app/VmAppNetDisk.h"
#include "collection_window/VmWorkplace.h"
#include "collection_window/WorkplaceWindow.h"
#include "core/VmLogManager.h"
#include "model/VmPreferences.h"
#include "model/VmUrlManager.h"
#include "netdisk/LoadFromIDiskWindow.h"
#include "netdisk/SaveToIDiskWindow.h"
#include "netdisk/VmWebDAV.h"
#include "support/VmAppTestMain.h"
#include "support/VmDiskListing.h"
#include "support/VmHeldWindowWatch.h"
#include "support/VmRecordingDiskTools.h"
#include "support/VmScriptedDialogs.h"
#include "support/VmTestSupport.h"
#include "widgets/MenuBar1.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

// The network disk inside the application, with the program's own collection window: the File menu's commands
// reach the two windows, and saving and opening go through the application's current document and local
// collection, on recording disk tools.
class TestAppNetDisk : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void menuCommandsShowTheWindows();
    void saveWithoutDocumentUploadsTheCollection();
    void largeCollectionWrittenUnderTheBusyPointer();
    void openReplacesCollectionButNotTheLastFile();
    void failedOpenChangesNothing_data();
    void failedOpenChangesNothing();

private:
    // The tests here rely on a local collection being present; the result is used without a null
    // check.
    static VmUrlManager* Store() { return App::Instance()->GetLocalURLManager(); }
    static QString LastFile() {
        VmPreferences* preferences = App::Instance()->GetPreferences();
        return preferences->GetProperty(u"Tovrin_LastFile"_qs).ToText();
    }
    void OpenFromDisk(const QByteArray& document);
    QByteArray Document(const QStringList& urls);

    QTemporaryDir myFolder;
    std::unique_ptr<VmScriptedDialogs> myDialogs;
    std::unique_ptr<VmRecordingDiskTools> myTools;
};

void TestAppNetDisk::initTestCase() {
    // An earlier start left the default address of one disk kind in the preference file; the user gave the
    // other kind an address of their own.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QVERIFY(QDir().mkpath(folder));
    // Written before the start so the start reads it: one key holds the default address, the other
    // a user-given one, which menuCommandsShowTheWindows later expects dropped and kept
    // respectively.
    QFile plist(folder + u"/Tovrin.plist"_qs);
    QVERIFY(plist.open(QIODevice::WriteOnly | QIODevice::Truncate));
    plist.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                "\t<key>" +
                QByteArray(VmWebDAV::kIDiskURLKey) + "</key>\n\t<string>" +
                VmWebDAV::DefaultIDiskURL().toUtf8() + "</string>\n\t<key>" +
                QByteArray(VmWebDAV::kMacNewsDiskURLKey) +
                "</key>\n\t<string>https://dav.example/{account}/</string>\n</dict>\n</plist>\n");
    plist.close();
    App* app = App::Instance();
    QVERIFY(VmStartWithNetDisk(*app));
    // Logging on so saveWithoutDocumentUploadsTheCollection can find the save's entry in the log.
    app->GetLogManager()->SetEnabled(true);
}

void TestAppNetDisk::init() {
    myDialogs = std::make_unique<VmScriptedDialogs>();
    myTools = std::make_unique<VmRecordingDiskTools>();
}

void TestAppNetDisk::cleanup() {
    // Both windows are deleted before the tools they used are reset.
    delete LoadFromIDiskWindow::Instance();
    delete SaveToIDiskWindow::Instance();
    myTools.reset();
    myDialogs.reset();
}

QByteArray TestAppNetDisk::Document(const QStringList& urls) {
    // Each call writes the same fixture file, so the bytes reflect only the URLs of this call.
    return VmTestSupport::SavedDocument(myFolder.filePath(u"fixture.tvr"_qs), urls);
}

void TestAppNetDisk::menuCommandsShowTheWindows() {
    MenuBar1::Instance()->Choose(u"SaveToIDiscMenu"_qs);
    QTRY_VERIFY(SaveToIDiskWindow::Instance()->isVisible());
    MenuBar1::Instance()->Choose(u"LoadFromIDiskMenu"_qs);
    QTRY_VERIFY(LoadFromIDiskWindow::Instance()->isVisible());
    // A disk address the user never changed is not stored, so a later default reaches the user; one of the
    // user's own stays.
    VmPreferences* preferences = App::Instance()->GetPreferences();
    QVERIFY(!preferences->HasProperty(QString::fromLatin1(VmWebDAV::kIDiskURLKey)));
    QCOMPARE(preferences->GetProperty(QString::fromLatin1(VmWebDAV::kMacNewsDiskURLKey)).ToText(),
             u"https://dav.example/{account}/"_qs);
    QCOMPARE(LoadFromIDiskWindow::Instance()->findChild<QLineEdit*>(u"IDiskNameField"_qs)->text(),
             u"AccountName"_qs);
}

void TestAppNetDisk::saveWithoutDocumentUploadsTheCollection() {
    // No document file, so the save must upload the collection itself.
    App::Instance()->CleanLocalFileReference();
    Store()->AppendUrl(u"https://saved.example/"_qs);
    QVERIFY(Store()->IsDirty());
    SaveToIDiskWindow* window = SaveToIDiskWindow::Instance();
    window->show();
    window->findChild<QLineEdit*>(u"SaveAsNameField"_qs)->setText(u"Disk copy"_qs);
    QTest::mouseClick(window->findChild<QPushButton*>(u"SaveButton"_qs), Qt::LeftButton);
    QTRY_VERIFY(!window->IsOperationRunning());
    // The uploaded bytes go to a file and are read into a separate manager, to check what reached
    // the disk.
    const QString copy = myFolder.filePath(u"copy.tvr"_qs);
    QFile file(copy);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(myTools->UploadedBytes(u"Disk copy.tvr"_qs));
    file.close();
    VmUrlManager uploaded(false);
    QVERIFY(uploaded.LoadFromFile(QFileInfo(copy)));
    QVERIFY(uploaded.GetUrlUsingURL(u"https://saved.example/"_qs));
    // On the disk now: saved, though still without a document file of its own.
    QVERIFY(!Store()->IsDirty());
    QVERIFY(!App::Instance()->GetOpenFI());
    const QList<VmLogEntry>& log = App::Instance()->GetLogManager()->Entries();
    QVERIFY(std::any_of(log.cbegin(), log.cend(), [](const VmLogEntry& entry) {
        return entry->GetProperty(VmLogMessage::kMessage).toString() == u"Saved to WebDAV <Disk copy.tvr>"_qs;
    }));
}

// A collection without a document is written to a file before the window shows its busy bar: with many
// links that holds the windows for a while, under the busy pointer.
void TestAppNetDisk::largeCollectionWrittenUnderTheBusyPointer() {
    App::Instance()->CleanLocalFileReference();
    for (int i = 0; i < 100000; ++i)
        Store()->AppendUrl(u"http://host%1.example/page/%2.html"_qs.arg(i % 97).arg(i));
    SaveToIDiskWindow* window = SaveToIDiskWindow::Instance();
    window->show();
    window->findChild<QLineEdit*>(u"SaveAsNameField"_qs)->setText(u"Large"_qs);
    // Records when the windows are held; BusyOver(250) judges those spans, and the span text is
    // printed whether or not the check passes.
    VmHeldWindowWatch watch;
    QTest::mouseClick(window->findChild<QPushButton*>(u"SaveButton"_qs), Qt::LeftButton);
    QTRY_VERIFY(!window->IsOperationRunning());
    // A short wait so the watch also sees the hold end after the operation stops.
    QTest::qWait(100);
    watch.Stop();
    const auto [busy, spans] = watch.BusyOver(250);
    qInfo("the save held the windows: %s", qPrintable(spans));
    QVERIFY2(busy, qPrintable(spans));
    QVERIFY(!myTools->UploadedBytes(u"Large.tvr"_qs).isEmpty());
    QTRY_VERIFY(!QGuiApplication::overrideCursor());
    MenuBar1::Instance()->Choose(u"CleanWorkplaceMenu"_qs);
}

void TestAppNetDisk::OpenFromDisk(const QByteArray& document) {
    myTools->SetDownloadContent(document);
    myTools->SetListing({u"remote.tvr"_qs});
    LoadFromIDiskWindow* window = LoadFromIDiskWindow::Instance();
    window->show();
    // Reload fetches the scripted listing, so the count below is the one entry set above.
    QTest::mouseClick(window->findChild<QPushButton*>(u"ReloadButton"_qs), Qt::LeftButton);
    QTRY_VERIFY(!window->IsOperationRunning());
    QCOMPARE(VmDiskListing::Count(window), 1);
    VmDiskListing::ClickRow(window, 0);
    QTest::mouseClick(window->findChild<QPushButton*>(u"OpenButton"_qs), Qt::LeftButton);
    QTRY_VERIFY(!window->IsOperationRunning());
}

void TestAppNetDisk::openReplacesCollectionButNotTheLastFile() {
    Store()->AppendUrl(u"https://old.example/"_qs);
    const QString lastFile = LastFile();
    // Unsaved changes: the prompt comes first ("Don't save" here).
    myDialogs->ScriptAnswer(VmDialogButton::Alternate);
    OpenFromDisk(Document({u"https://remote.example/"_qs}));
    QCOMPARE(myDialogs->Shown().size(), 1);
    QVERIFY(Store()->GetUrlUsingURL(u"https://remote.example/"_qs));
    QVERIFY(!Store()->GetUrlUsingURL(u"https://old.example/"_qs));
    QVERIFY(!Store()->IsDirty());
    // Opened from the disk: no current document file, and the last file stays as it was.
    QVERIFY(!App::Instance()->GetOpenFI());
    QCOMPARE(LastFile(), lastFile);
}

void TestAppNetDisk::failedOpenChangesNothing_data() {
    QTest::addColumn<QString>("failure");
    QTest::newRow("copy fails") << u"copy"_qs;
    QTest::newRow("not a collection document") << u"read"_qs;
    QTest::newRow("save prompt cancelled") << u"cancel"_qs;
}

// Each row makes the open fail in its own way; collection, current document and last file must all
// stay as before.
void TestAppNetDisk::failedOpenChangesNothing() {
    QFETCH(QString, failure);
    // A saved document as the current one, and the last file recorded.
    const QString current = myFolder.filePath(u"kept.tvr"_qs);
    QFile kept(current);
    QVERIFY(kept.open(QIODevice::WriteOnly));
    kept.write(Document({u"https://kept.example/"_qs}));
    kept.close();
    // Makes kept.tvr the current document and the recorded last file, both checked right after.
    App::Instance()->DoLoadFile(QFileInfo(current));
    QVERIFY(Store()->GetUrlUsingURL(u"https://kept.example/"_qs));
    QCOMPARE(LastFile(), QFileInfo(current).absoluteFilePath());
    if (failure == u"copy"_qs) {
        // A failing cp makes the download copy fail.
        myTools->SetExitCode(u"cp "_qs, 1);
    } else if (failure == u"cancel"_qs) {
        // The unsaved change makes the save prompt appear, and Cancel stops the open there.
        Store()->AppendUrl(u"https://unsaved.example/"_qs);
        myDialogs->ScriptAnswer(VmDialogButton::Cancel);
    }
    OpenFromDisk(failure == u"read"_qs ? QByteArray("not a document")
                                       : Document({u"https://remote.example/"_qs}));
    QVERIFY(Store()->GetUrlUsingURL(u"https://kept.example/"_qs));
    QVERIFY(!Store()->GetUrlUsingURL(u"https://remote.example/"_qs));
    QCOMPARE(App::Instance()->GetOpenFI()->absoluteFilePath(), QFileInfo(current).absoluteFilePath());
    QCOMPARE(LastFile(), QFileInfo(current).absoluteFilePath());
    // Every failure reports something: the error or the prompt.
    QVERIFY(!myDialogs->Shown().isEmpty());
    if (failure == u"cancel"_qs) {
        // Cancelled at the prompt, the open never started a copy.
        QVERIFY(std::none_of(myTools->Lines().cbegin(), myTools->Lines().cend(),
                             [](const QString& line) { return line.startsWith(u"cp "_qs); }));
        // Removes the unsaved URL so later rows start from the kept document alone.
        Store()->DeleteURL(u"https://unsaved.example/"_qs);
    }
}

VM_APP_TEST_MAIN(TestAppNetDisk)
#include "TestAppNetDisk.moc"
