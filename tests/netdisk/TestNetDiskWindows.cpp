/*
 * Drives the save and open network-disk windows through Qt Test and checks what they do on
 * recording disk tools. Each test gets fresh settings, tools, scripted dialogs and a host from
 * init, opens windows through Open so cleanup can delete them, then works buttons, fields and list
 * rows. Afterwards it compares the command lines the tools recorded, the messages the dialogs
 * showed, and the host's store and counters with what each case expects. Connect must run before
 * any listing row exists to click. Tests that need a window caught mid-transfer tell the tools to
 * hold a command, wait until it is held, act, then release it.
 */
#include "VmTestNetDiskHost.h"
#include "netdisk/DiskPasswordWindow.h"
#include "netdisk/LoadFromIDiskWindow.h"
#include "netdisk/SaveToIDiskWindow.h"
#include "support/VmDiskListing.h"
#include "support/VmMemorySettings.h"
#include "support/VmRecordingDiskTools.h"
#include "support/VmScriptedDialogs.h"
#include "support/VmTestPrograms.h"
#include "support/VmTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>

namespace {

// The runs of stripe and plain background down the list's right edge, where no text is drawn, from its top:
// their lengths in pixels, the first run the stripe's.
QList<int> StripeRuns(QAbstractItemView* list) {
    // Reads rendered pixels rather than the model, so the check covers what the delegate and style
    // actually paint; the column three pixels in from the right is used because no row text
    // reaches it.
    const QImage picture = list->viewport()->grab().toImage();
    const int x = picture.width() - 3;
    QList<int> runs;
    bool striped = true;
    for (int y = 0; y < picture.height(); ++y) {
        // Only an exact colour match counts as stripe, so any blended or restyled pixel is counted
        // as plain background.
        const bool here = picture.pixelColor(x, y) == QColor(237, 243, 254);
        // A list whose top pixel is not stripe gives an empty result, which makes the callers'
        // size checks fail. For example, 20 stripe pixels, then 20 plain, then 5 stripe give {20,
        // 20, 5}.
        if (runs.isEmpty() && !here)
            return {};
        // A new run opens at the top pixel and at each switch between stripe and plain; otherwise
        // the current run just grows.
        if (runs.isEmpty() || here != striped) {
            runs.append(0);
            striped = here;
        }
        ++runs.last();
    }
    return runs;
}

} // namespace

// The two network-disk windows on recording disk tools: presets, listing, saving, opening, their failures,
// and closing while a transfer runs.
class TestNetDiskWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void opensWithThePreferences_data();
    void opensWithThePreferences();
    void listingFillsStripedRows_data();
    void listingFillsStripedRows();
    void failedMountIsCleanedUpOnce();
    void saveNamesGetTheExtension_data();
    void saveNamesGetTheExtension();
    void saveRuleAndRowClicks();
    void saveUploadsTheCurrentDocument();
    void saveWithoutDocumentWritesATemporaryOne();
    void failedUploadKeepsTheCollectionUnsaved();
    void openRulesFollowNameAndSelection();
    void openReplacesTheCollection();
    void failedOpenLeavesTheCollection_data();
    void failedOpenLeavesTheCollection();
    void closeAbortsTheTransfer();
    void saveIsStoppedOnlyWhenTheUserAgrees();
    void oneOperationAtATimeAcrossBothWindows();
    void busyBarMoves();
    void unsafeNamesNeverReachTheDisk();
    void noTemporaryFolder_data();
    void noTemporaryFolder();
    void accountAndDocumentNames_data();
    void accountAndDocumentNames();
    void passwordDialogShowsTheAddressWhole_data();
    void passwordDialogShowsTheAddressWhole();

private:
    template <typename Window> Window* Open();
    // Reaches the listing view through VmDiskListing, so tests don't depend on its object name.
    QAbstractItemView* List(QWidget* window) { return VmDiskListing::View(window); }
    // Looks the field up by object name; a wrong name gives null, and the caller then crashes on
    // use instead of failing a check.
    QLineEdit* Field(QWidget* window, const QString& name) { return window->findChild<QLineEdit*>(name); }
    QPushButton* Button(QWidget* window, const QString& name) {
        return window->findChild<QPushButton*>(name);
    }
    void Connect(VmNetDiskWindow* window);
    void Click(QWidget* window, const QString& button);
    QByteArray Document(const QStringList& urls);

    // Everything below except the folder is rebuilt for each test by init and released by cleanup.
    std::unique_ptr<VmMemorySettings> mySettings;
    std::unique_ptr<VmRecordingDiskTools> myTools;
    std::unique_ptr<VmScriptedDialogs> myDialogs;
    std::unique_ptr<VmTestNetDiskHost> myHost;
    // QPointer turns null when a window has already destroyed itself, as Close does during a
    // transfer, so cleanup never deletes it twice.
    QList<QPointer<QWidget>> myWindows;
    // Lives as long as the test object, so files written in one test function are still there in
    // later ones.
    QTemporaryDir myFolder;
};

// Runs before every test function: account "AccountName" and disk type "0" are the defaults each
// window opens with unless a test overrides them before calling Open.
void TestNetDiskWindows::init() {
    mySettings = std::make_unique<VmMemorySettings>();
    mySettings->SetText(u"Tovrin_iDiskNameDefault"_qs, u"AccountName"_qs);
    mySettings->SetText(u"Tovrin_iDiskType"_qs, u"0"_qs);
    myTools = std::make_unique<VmRecordingDiskTools>();
    myDialogs = std::make_unique<VmScriptedDialogs>();
    myHost = std::make_unique<VmTestNetDiskHost>();
}

// Deletes the windows first, while the tools, dialogs and host they were opened against still
// exist, then resets those objects.
void TestNetDiskWindows::cleanup() {
    for (const QPointer<QWidget>& window : std::as_const(myWindows)) {
        // data() is null for a window that is already gone, and deleting null does nothing.
        delete window.data();
    }
    myWindows.clear();
    myHost.reset();
    myDialogs.reset();
    myTools.reset();
    mySettings.reset();
}

// Windows are made without a parent, so they are recorded here for cleanup, and shown so that the
// visibility checks in the tests mean something.
template <typename Window> Window* TestNetDiskWindows::Open() {
    auto* window = new Window;
    myWindows.append(window);
    window->show();
    return window;
}

// A failed QVERIFY inside this helper returns from the helper only: the calling test keeps
// running, already marked as failed.
void TestNetDiskWindows::Click(QWidget* window, const QString& button) {
    QPushButton* pushButton = Button(window, button);
    QVERIFY(pushButton && pushButton->isEnabled());
    QTest::mouseClick(pushButton, Qt::LeftButton);
}

// Pressing reload starts an asynchronous listing; QTRY_VERIFY keeps the event loop turning until
// the operation ends or the default timeout runs out.
void TestNetDiskWindows::Connect(VmNetDiskWindow* window) {
    auto* reload = window->findChild<QAbstractButton*>(u"ReloadButton"_qs);
    QVERIFY(reload->isEnabled());
    QTest::mouseClick(reload, Qt::LeftButton);
    QTRY_VERIFY(!window->IsOperationRunning());
}

// Writes a collection holding these URLs to fixture.tvr in the shared folder and returns its
// bytes, ready to serve as download content.
QByteArray TestNetDiskWindows::Document(const QStringList& urls) {
    return VmTestSupport::SavedDocument(myFolder.filePath(u"fixture.tvr"_qs), urls);
}

// Three rows for each window. Setting "0" gives popup index 0 and driver kind 1, and "1" gives
// index 1 and kind 2. The out-of-range "7" falls back to index 0 and kind 1.
void TestNetDiskWindows::opensWithThePreferences_data() {
    QTest::addColumn<bool>("saveWindow");
    QTest::addColumn<QString>("kindSetting");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("kind");
    for (const bool save : {true, false}) {
        const QByteArray prefix = save ? "save " : "open ";
        QTest::newRow(QByteArray(prefix + "iDisk").constData()) << save << u"0"_qs << 0 << 1;
        QTest::newRow(QByteArray(prefix + "MacNewsPLUS").constData()) << save << u"1"_qs << 1 << 2;
        QTest::newRow(QByteArray(prefix + "out of range").constData()) << save << u"7"_qs << 0 << 1;
    }
}

// Checks the state just after opening: nothing is connected, so reload is on while the list and
// busy bar are off. The enabled state of reload then follows the account field.
void TestNetDiskWindows::opensWithThePreferences() {
    QFETCH(bool, saveWindow);
    QFETCH(QString, kindSetting);
    QFETCH(int, index);
    QFETCH(int, kind);
    mySettings->SetText(u"Tovrin_iDiskType"_qs, kindSetting);
    VmNetDiskWindow* window =
        saveWindow ? static_cast<VmNetDiskWindow*>(Open<SaveToIDiskWindow>()) : Open<LoadFromIDiskWindow>();
    QCOMPARE(window->objectName(), saveWindow ? u"SaveToIDiskWindow"_qs : u"LoadFromIDiskWindow"_qs);
    QCOMPARE(window->windowTitle(), saveWindow ? u"Save to Network Disk"_qs : u"Open from iDisk"_qs);
    QCOMPARE(Field(window, u"IDiskNameField"_qs)->text(), u"AccountName"_qs);
    QCOMPARE(window->findChild<QComboBox*>(u"IDiskTypePopup"_qs)->currentIndex(), index);
    QCOMPARE(window->Driver().GetDiskType(), kind);
    auto* reload = window->findChild<QAbstractButton*>(u"ReloadButton"_qs);
    QVERIFY(reload->isEnabled());
    QVERIFY(!List(window)->isEnabled());
    QVERIFY(!window->findChild<QProgressBar*>(u"MainProgressBar"_qs)->isVisible());
    // The default addresses are encrypted: no warning.
    QVERIFY(!window->findChild<QLabel*>(u"UnencryptedNote"_qs)->isVisible());
    // An empty account turns reload off; typing a single letter is enough to turn it back on.
    Field(window, u"IDiskNameField"_qs)->clear();
    QVERIFY(!reload->isEnabled());
    QTest::keyClick(Field(window, u"IDiskNameField"_qs), Qt::Key_A);
    QVERIFY(reload->isEnabled());
    // Opening a window and editing the account run no disk command at all.
    QVERIFY(myTools->Lines().isEmpty());
}

void TestNetDiskWindows::listingFillsStripedRows_data() {
    QTest::addColumn<bool>("saveWindow");
    QTest::newRow("save window") << true;
    QTest::newRow("open window") << false;
}

void TestNetDiskWindows::listingFillsStripedRows() {
    QFETCH(bool, saveWindow);
    // Port 1 on the loopback over plain http gives the second disk kind an unencrypted address, so
    // switching to it later must show the warning.
    mySettings->SetText(QString::fromLatin1(VmWebDAV::kMacNewsDiskURLKey),
                        u"http://127.0.0.1:1/{account}/"_qs);
    VmNetDiskWindow* window =
        saveWindow ? static_cast<VmNetDiskWindow*>(Open<SaveToIDiskWindow>()) : Open<LoadFromIDiskWindow>();
    // The comma, the blank and the accented letter each test that names come back whole; row 0
    // must read "a, b.tvr" as one name.
    myTools->SetListing({u"a, b.tvr"_qs, u"c d.tvr"_qs, u"é.tvr"_qs});
    Connect(window);
    QAbstractItemView* list = List(window);
    QCOMPARE(VmDiskListing::Count(window), 3);
    QCOMPARE(VmDiskListing::Name(window, 0), u"a, b.tvr"_qs);
    QVERIFY(list->isEnabled());
    // Rows 0 and 2 on the stripe, and the rows below the entries go on striped: every run is a row high
    // (the last one cut by the list's edge), down the whole list.
    const int rowHeight = VmDiskListing::RowRect(window, 0).height();
    QList<int> runs = StripeRuns(list);
    // More than six runs, covering at least the viewport's height: for example, 20-pixel rows in a
    // 300-pixel viewport need at least 15 runs, so the stripes continue below the three entries.
    QVERIFY2(runs.size() > 6 && runs.size() * rowHeight >= list->viewport()->height(),
             qPrintable(QString::number(runs.size())));
    // The bottom run may be cut short by the viewport edge, so it is dropped before the
    // equal-length check.
    runs.removeLast();
    QVERIFY2(std::all_of(runs.cbegin(), runs.cend(), [rowHeight](int run) { return run == rowHeight; }),
             qPrintable(QString::number(rowHeight)));
    // After a listing the driver is back in state 0, and the last recorded command removes the
    // mount point.
    QCOMPARE(window->Driver().GetState(), 0);
    QCOMPARE(myTools->Lines().constLast(), u"rmdir /Volumes/VorlDisk/"_qs);
    // Another kind empties the list and keeps the name; an http:// disk carries a warning.
    window->findChild<QComboBox*>(u"IDiskTypePopup"_qs)->setCurrentIndex(1);
    QCOMPARE(VmDiskListing::Count(window), 0);
    QVERIFY(!list->isEnabled());
    // Empty, the list is striped all the same, in rows of one height.
    runs = StripeRuns(list);
    QVERIFY2(runs.size() > 6, qPrintable(QString::number(runs.size())));
    QVERIFY(std::all_of(runs.cbegin(), runs.cend() - 1, [&runs](int run) { return run == runs.first(); }));
    QCOMPARE(window->Driver().GetDiskType(), 2);
    QVERIFY(window->findChild<QLabel*>(u"UnencryptedNote"_qs)->isVisible());
    QCOMPARE(Field(window, u"IDiskNameField"_qs)->text(), u"AccountName"_qs);
    // Neither the listing nor the switch of kind may raise a message box.
    QVERIFY(myDialogs->Messages().isEmpty());
}

void TestNetDiskWindows::failedMountIsCleanedUpOnce() {
    auto* window = Open<LoadFromIDiskWindow>();
    // A mount exit code of 13 must end up in the mount-problem text with the "MO" tag.
    myTools->SetExitCode(u"mount_webdav"_qs, 13);
    Connect(window);
    // One failure, one box: the clean-up of the mount that never happened fails silently.
    QCOMPARE(myDialogs->Messages(), QStringList{VmWebDAV::MountProblemText(u"MO"_qs, 13)});
    QCOMPARE(VmDiskListing::Count(window), 0);
    QVERIFY(!List(window)->isEnabled());
    QVERIFY(window->findChild<QAbstractButton*>(u"ReloadButton"_qs)->isEnabled());
    QVERIFY(!window->findChild<QProgressBar*>(u"MainProgressBar"_qs)->isVisible());
    // The unmount after the failed mount is attempted exactly once, and its failure raises no
    // second box.
    QCOMPARE(myTools->Lines().count(u"umount /Volumes/VorlDisk/"_qs), 1);
}

// The extension counts only as the last four characters, in any case. The trailing blank in
// "MyURLs.tvr " is not trimmed, so a second ".tvr" is added, and "list.txt" keeps ".txt" and gains
// ".tvr".
void TestNetDiskWindows::saveNamesGetTheExtension_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("no extension") << u"MyURLs"_qs << u"MyURLs.tvr"_qs;
    QTest::newRow("upper case") << u"MyURLs.TvR"_qs << u"MyURLs.TvR"_qs;
    QTest::newRow("blank after") << u"MyURLs.tvr "_qs << u"MyURLs.tvr .tvr"_qs;
    QTest::newRow("other extension") << u"list.txt"_qs << u"list.txt.tvr"_qs;
}

void TestNetDiskWindows::saveNamesGetTheExtension() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QCOMPARE(SaveToIDiskWindow::ConvertToTVRExtension(typed), stored);
}

// Save needs both a save-as name and an account: it starts off, comes on once a clicked row fills
// the name, and goes off again when the account is cleared.
void TestNetDiskWindows::saveRuleAndRowClicks() {
    auto* window = Open<SaveToIDiskWindow>();
    QPushButton* save = Button(window, u"SaveButton"_qs);
    QVERIFY(!save->isEnabled());
    myTools->SetListing({u"old.tvr"_qs, u"older.tvr"_qs});
    Connect(window);
    // Clicking row 1 copies that entry's name into the save-as field.
    VmDiskListing::ClickRow(window, 1);
    QCOMPARE(Field(window, u"SaveAsNameField"_qs)->text(), u"older.tvr"_qs);
    QVERIFY(save->isEnabled());
    Field(window, u"IDiskNameField"_qs)->clear();
    QVERIFY(!save->isEnabled());
}

void TestNetDiskWindows::saveUploadsTheCurrentDocument() {
    const QString path = myFolder.filePath(u"current.tvr"_qs);
    // An empty file is enough to stand as the current document; only its path is compared later.
    QFile(path).open(QIODevice::WriteOnly);
    myHost->myDocument = QFileInfo(path);
    // Marks unsaved changes, so the test can show that uploading the last saved file leaves them
    // unsaved.
    myHost->myStore->SetDirty();
    auto* window = Open<SaveToIDiskWindow>();
    myTools->SetListing({u"MyURLs.tvr"_qs});
    Field(window, u"SaveAsNameField"_qs)->setText(u"MyURLs"_qs);
    // Return in the name field starts the save just as the Save button does.
    QTest::keyClick(Field(window, u"SaveAsNameField"_qs), Qt::Key_Return);
    QTRY_VERIFY(!window->IsOperationRunning());
    QCOMPARE(Field(window, u"SaveAsNameField"_qs)->text(), u"MyURLs.tvr"_qs);
    // Uploads maps each remote name to the local file that was copied, so the appended ".tvr" and
    // the source path are checked together.
    QCOMPARE(myTools->Uploads().value(u"MyURLs.tvr"_qs), QFileInfo(path).absoluteFilePath());
    // Uploaded as last saved; the collection stays unsaved and nothing was written.
    QVERIFY(myHost->myStore->IsDirty());
    QCOMPARE(myHost->myWrites, 0);
    // Copy, then the listing (the disk is still mounted), then one unmount.
    const QStringList lines = myTools->Lines();
    // Everything after the first copy line must be the refresh listing followed by the tear-down,
    // in exactly this order.
    const auto copy = std::find_if(lines.cbegin(), lines.cend(),
                                   [](const QString& line) { return line.startsWith(u"cp "_qs); });
    QVERIFY(copy != lines.cend());
    QCOMPARE(lines.mid(copy - lines.cbegin() + 1),
             (QStringList{u"ls  -m /Volumes/VorlDisk/Documents/Vorl/"_qs, u"mount"_qs,
                          u"umount /Volumes/VorlDisk/"_qs, u"rmdir /Volumes/VorlDisk/"_qs}));
    QCOMPARE(VmDiskListing::Count(window), 1);
    QCOMPARE(window->Driver().GetState(), 0);
    QVERIFY(myDialogs->Messages().isEmpty());
}

void TestNetDiskWindows::saveWithoutDocumentWritesATemporaryOne() {
    // With no current document, a URL is added so that the collection is unsaved and has something
    // to write.
    myHost->myStore->AppendUrl(u"https://example.org/"_qs);
    QVERIFY(myHost->myStore->IsDirty());
    auto* window = Open<SaveToIDiskWindow>();
    Field(window, u"SaveAsNameField"_qs)->setText(u"Fresh"_qs);
    Click(window, u"SaveButton"_qs);
    QTRY_VERIFY(!window->IsOperationRunning());
    // The collection is written once, to a temporary document that is then uploaded.
    QCOMPARE(myHost->myWrites, 1);
    const QString uploaded = myTools->Uploads().value(u"Fresh.tvr"_qs);
    QVERIFY(!uploaded.isEmpty());
    // The temporary document lived in a private folder that is gone now.
    QVERIFY(!QFileInfo::exists(uploaded));
    QVERIFY(!QFileInfo::exists(QFileInfo(uploaded).absolutePath()));
    // A successful upload marks the collection saved, but the temporary file is not adopted as the
    // current document.
    QVERIFY(!myHost->myStore->IsDirty());
    QVERIFY(!myHost->myDocument);
}

void TestNetDiskWindows::failedUploadKeepsTheCollectionUnsaved() {
    myHost->myStore->AppendUrl(u"https://example.org/"_qs);
    auto* window = Open<SaveToIDiskWindow>();
    Field(window, u"SaveAsNameField"_qs)->setText(u"Fresh"_qs);
    // The copy exits with 1, so the save fails after the mount has succeeded.
    myTools->SetExitCode(u"cp "_qs, 1);
    Click(window, u"SaveButton"_qs);
    QTRY_VERIFY(!window->IsOperationRunning());
    // Two boxes, in this order: the general problem, with the "CPT" tag and code 1, then the save
    // window's own copy-failed text.
    QCOMPARE(myDialogs->Messages(),
             (QStringList{VmWebDAV::GeneralProblemText(u"CPT"_qs, 1), SaveToIDiskWindow::CopyFailedText()}));
    QVERIFY(myHost->myStore->IsDirty());
    // Even after the failed copy, the last two commands unmount the disk and remove the mount
    // point.
    QCOMPARE(myTools->Lines().mid(myTools->Lines().size() - 2),
             (QStringList{u"umount /Volumes/VorlDisk/"_qs, u"rmdir /Volumes/VorlDisk/"_qs}));
    QCOMPARE(window->Driver().GetState(), 0);
    QVERIFY(!window->findChild<QProgressBar*>(u"MainProgressBar"_qs)->isVisible());
}

// Open needs a selected row and a non-empty account; reload needs only the account, so clearing
// the name turns both off and deselecting turns off only Open.
void TestNetDiskWindows::openRulesFollowNameAndSelection() {
    auto* window = Open<LoadFromIDiskWindow>();
    myTools->SetListing({u"one.tvr"_qs, u"two.tvr"_qs});
    Connect(window);
    QPushButton* open = Button(window, u"OpenButton"_qs);
    QVERIFY(!open->isEnabled());
    VmDiskListing::ClickRow(window, 0);
    QVERIFY(open->isEnabled());
    QLineEdit* name = Field(window, u"IDiskNameField"_qs);
    name->clear();
    QVERIFY(!open->isEnabled());
    QVERIFY(!window->findChild<QAbstractButton*>(u"ReloadButton"_qs)->isEnabled());
    QTest::keyClick(name, Qt::Key_B);
    QVERIFY(open->isEnabled());
    List(window)->clearSelection();
    QVERIFY(!open->isEnabled());
    QVERIFY(window->findChild<QAbstractButton*>(u"ReloadButton"_qs)->isEnabled());
}

void TestNetDiskWindows::openReplacesTheCollection() {
    // Starts with one old URL and a current document, so the test can show that both are replaced.
    myHost->myStore->AppendUrl(u"https://old.example/"_qs);
    myHost->myDocument = QFileInfo(myFolder.filePath(u"current.tvr"_qs));
    myTools->SetDownloadContent(Document({u"https://a.example/"_qs, u"https://b.example/"_qs}));
    auto* window = Open<LoadFromIDiskWindow>();
    myTools->SetListing({u"remote.tvr"_qs});
    Connect(window);
    // Drops the connect commands, so the line checks below see only the open.
    myTools->ClearLines();
    VmDiskListing::ClickRow(window, 0);
    // The second call, with its third argument true, is the one that starts the open: one prepare
    // and one replacement follow.
    VmDiskListing::ClickRow(window, 0, true);
    QTRY_VERIFY(!window->IsOperationRunning());
    QCOMPARE(myHost->myPrepares, 1);
    QCOMPARE(myHost->myReplacements, 1);
    QCOMPARE(myHost->myStore->GetNrOfURLs(), 1);
    QCOMPARE(myHost->myStore->GetUrlUsingIndex(0)->GetProperty(u"1"_qs), u"https://a.example/"_qs);
    // The collection read from the disk is no longer tied to the local file that was current
    // before.
    QVERIFY(!myHost->myDocument);
    QCOMPARE(window->Driver().GetState(), 0);
    QVERIFY(std::any_of(myTools->Lines().cbegin(), myTools->Lines().cend(), [](const QString& line) {
        return line.startsWith(u"cp /Volumes/VorlDisk/Documents/Vorl/remote.tvr "_qs);
    }));
    QCOMPARE(myTools->Lines().constLast(), u"rmdir /Volumes/VorlDisk/"_qs);
    QVERIFY(myDialogs->Messages().isEmpty());
}

// Four rows. A cancelled prompt never touches the disk, a mount failure reports exit 2, and a copy
// failure reports exit 3 plus the open window's own text. An unreadable download gets the
// not-a-collection message.
void TestNetDiskWindows::failedOpenLeavesTheCollection_data() {
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("touchesDisk");
    QTest::newRow("prompt cancelled") << u"cancel"_qs << QStringList{} << false;
    QTest::newRow("mount fails") << u"mount"_qs << QStringList{VmWebDAV::MountProblemText(u"MO"_qs, 2)}
                                 << true;
    QTest::newRow("copy fails") << u"copy"_qs
                                << QStringList{VmWebDAV::GeneralProblemText(u"CPF"_qs, 3),
                                               LoadFromIDiskWindow::CopyFailedText()}
                                << true;
    // Not a collection document: said as such, not as a problem of the user's disk.
    QTest::newRow("unreadable document")
        << u"read"_qs << QStringList{u"This is not a Vorl collection."_qs} << true;
}

void TestNetDiskWindows::failedOpenLeavesTheCollection() {
    QFETCH(QString, failure);
    QFETCH(QStringList, messages);
    QFETCH(bool, touchesDisk);
    myHost->myStore->AppendUrl(u"https://kept.example/"_qs);
    const QFileInfo current(myFolder.filePath(u"current.tvr"_qs));
    myHost->myDocument = current;
    // Every row downloads content that is no collection, but only the "read" row gets as far as
    // reading it.
    myTools->SetDownloadContent("this is no collection document");
    auto* window = Open<LoadFromIDiskWindow>();
    myTools->SetListing({u"remote.tvr"_qs});
    Connect(window);
    myTools->ClearLines();
    VmDiskListing::ClickRow(window, 0);
    // Only the "cancel" row answers the host's prompt with Cancel; the failing exit codes below
    // are set for the disk rows.
    myHost->myCancelPrompt = failure == u"cancel"_qs;
    if (failure == u"mount"_qs) {
        myTools->SetExitCode(u"mount_webdav"_qs, 2);
    } else if (failure == u"copy"_qs) {
        myTools->SetExitCode(u"cp "_qs, 3);
    }
    // Messages raised while connecting are skipped by starting the comparison at the count of
    // dialogs shown before Open is clicked.
    const int shownBefore = int(myDialogs->Shown().size());
    Click(window, u"OpenButton"_qs);
    QTRY_VERIFY(!window->IsOperationRunning());
    QTRY_COMPARE(myDialogs->Messages().mid(shownBefore), messages);
    QCOMPARE(myHost->myStore->GetNrOfURLs(), 0);
    QVERIFY(myHost->myStore->GetUrlUsingURL(u"https://kept.example/"_qs));
    // The current document must be the same file as before the failed open.
    QCOMPARE(myHost->myDocument, std::optional<QFileInfo>(current));
    QCOMPARE(myHost->myReplacements, 0);
    // The recorded commands are empty exactly when the row's failure happens before the disk is
    // used.
    QCOMPARE(myTools->Lines().isEmpty(), !touchesDisk);
    QCOMPARE(window->Driver().GetState(), 0);
}

void TestNetDiskWindows::closeAbortsTheTransfer() {
    myTools->SetDownloadContent(Document({u"https://a.example/"_qs}));
    // QPointer lets the test see the window delete itself.
    QPointer<LoadFromIDiskWindow> window = Open<LoadFromIDiskWindow>();
    myTools->SetListing({u"remote.tvr"_qs});
    Connect(window);
    VmDiskListing::ClickRow(window, 0);
    // Holds the copy so that it is still running when Close is pressed.
    myTools->Hold(u"cp "_qs);
    Click(window, u"OpenButton"_qs);
    QTRY_VERIFY(myTools->HasHeld());
    // While the copy runs the actions are off; Close stays on and ends the copy at once.
    QVERIFY(!Button(window, u"OpenButton"_qs)->isEnabled());
    QVERIFY(!window->findChild<QAbstractButton*>(u"ReloadButton"_qs)->isEnabled());
    QVERIFY(!window->findChild<QComboBox*>(u"IDiskTypePopup"_qs)->isEnabled());
    QVERIFY(Button(window, u"CancelButton"_qs)->isEnabled());
    Click(window, u"CancelButton"_qs);
    // Close during an open needs no confirmation: the window goes away by itself and the transfer
    // is aborted.
    QTRY_VERIFY(window.isNull());
    QVERIFY(myTools->Aborts() > 0);
    // The abort also unmounts the disk and removes its mount point.
    QVERIFY(!myTools->IsMounted(u"/Volumes/VorlDisk/"_qs));
    QVERIFY(!myTools->IsDirectory(u"/Volumes/VorlDisk/"_qs));
    // The copy that was under way never comes back, and nothing was replaced.
    myTools->Release();
    // Processes events for 50 ms after the release, long enough for a late copy result to show up
    // if one were still delivered.
    QTest::qWait(50);
    QCOMPARE(myHost->myReplacements, 0);
    QVERIFY(myDialogs->Messages().isEmpty());
}

void TestNetDiskWindows::saveIsStoppedOnlyWhenTheUserAgrees() {
    const QString path = myFolder.filePath(u"current.tvr"_qs);
    QFile(path).open(QIODevice::WriteOnly);
    myHost->myDocument = QFileInfo(path);
    QPointer<SaveToIDiskWindow> window = Open<SaveToIDiskWindow>();
    Field(window, u"SaveAsNameField"_qs)->setText(u"Mine"_qs);
    myTools->Hold(u"cp "_qs);
    Click(window, u"SaveButton"_qs);
    QTRY_VERIFY(myTools->HasHeld());
    // "Continue Saving": the window stays and the save goes on.
    myDialogs->ScriptAnswer(VmDialogButton::Cancel);
    Click(window, u"CancelButton"_qs);
    QCOMPARE(myDialogs->Messages(), QStringList{VmNetDiskWindow::StopSavingText()});
    // The confirmation's action button must read "Stop Saving"; Cancel is the choice that keeps
    // the save going.
    QCOMPARE(myDialogs->Shown().constLast().actionCaption, u"Stop Saving"_qs);
    QVERIFY(window && window->isVisible() && window->IsOperationRunning());
    // "Stop Saving": the copy ends at once and the window closes.
    myDialogs->ScriptAnswer(VmDialogButton::Action);
    Click(window, u"CancelButton"_qs);
    QTRY_VERIFY(window.isNull());
    QVERIFY(myTools->Aborts() > 0);
    myTools->Release();
    QTest::qWait(50);
    // The aborted copy, released afterwards, records no upload.
    QVERIFY(myTools->Uploads().isEmpty());
}

// The disk serves one operation at a time: while one window works, the other's actions are off, so it can
// never unmount the disk under the first.
void TestNetDiskWindows::oneOperationAtATimeAcrossBothWindows() {
    const QString path = myFolder.filePath(u"current.tvr"_qs);
    QFile(path).open(QIODevice::WriteOnly);
    myHost->myDocument = QFileInfo(path);
    // Both windows are open at once; only the save window starts an operation.
    auto* save = Open<SaveToIDiskWindow>();
    auto* open = Open<LoadFromIDiskWindow>();
    myTools->SetListing({u"old.tvr"_qs});
    Field(save, u"SaveAsNameField"_qs)->setText(u"Mine"_qs);
    myTools->Hold(u"cp "_qs);
    Click(save, u"SaveButton"_qs);
    QTRY_VERIFY(myTools->HasHeld());
    // The open window's reload, kind popup and account field are all off while the save holds the
    // disk; Close stays on.
    auto* connect = open->findChild<QAbstractButton*>(u"ReloadButton"_qs);
    QVERIFY(!connect->isEnabled());
    QVERIFY(!open->findChild<QComboBox*>(u"IDiskTypePopup"_qs)->isEnabled());
    QVERIFY(!Field(open, u"IDiskNameField"_qs)->isEnabled());
    QVERIFY(Button(open, u"CancelButton"_qs)->isEnabled());
    // Neither a click nor Return starts anything there.
    QTest::mouseClick(connect, Qt::LeftButton);
    // Calling the listing method directly, as Return would, starts nothing either.
    open->UpdateIDIskListing();
    QVERIFY(!open->IsOperationRunning());
    // The listing is changed before the release, so the save's follow-up listing shows the new
    // file as a second row.
    myTools->SetListing({u"Mine.tvr"_qs, u"old.tvr"_qs});
    myTools->Release();
    QTRY_VERIFY(!save->IsOperationRunning());
    QCOMPARE(VmDiskListing::Count(save), 2);
    QVERIFY(myDialogs->Messages().isEmpty());
    // The open window's controls come back only after the save has fully ended, hence the wait.
    QTRY_VERIFY(connect->isEnabled());
}

// While a listing runs the window's busy bar visibly moves, and it goes when the listing is done.
void TestNetDiskWindows::busyBarMoves() {
    QPointer<LoadFromIDiskWindow> window = Open<LoadFromIDiskWindow>();
    // The window has to be exposed, or the bar would not be painted and no movement could be
    // measured.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    myTools->SetListing({u"remote.tvr"_qs});
    myTools->Hold(u"ls"_qs);
    QTest::mouseClick(window->findChild<QAbstractButton*>(u"ReloadButton"_qs), Qt::LeftButton);
    QTRY_VERIFY(myTools->HasHeld());
    auto* bar = window->findChild<QProgressBar*>(u"MainProgressBar"_qs);
    QVERIFY(bar->isVisible());
    // A maximum of 0 makes the Qt progress bar a busy indicator rather than a percentage bar.
    QCOMPARE(bar->maximum(), 0);
    // The share VmTestSupport::ChangedShare reports for the bar must exceed 0.05.
    const double moved = VmTestSupport::ChangedShare(bar);
    QVERIFY2(moved > 0.05, qPrintable(QString::number(moved)));
    myTools->Release();
    QTRY_VERIFY(!window->IsOperationRunning());
    QVERIFY(!bar->isVisible());
}

void TestNetDiskWindows::unsafeNamesNeverReachTheDisk() {
    auto* window = Open<SaveToIDiskWindow>();
    // A name with parent-directory steps is refused with one message before any command runs.
    Field(window, u"SaveAsNameField"_qs)->setText(u"../../escape"_qs);
    Click(window, u"SaveButton"_qs);
    QCOMPARE(myDialogs->Messages(), QStringList{VmWebDAV::InvalidDocumentNameText()});
    QVERIFY(myTools->Lines().isEmpty());
    // A hostile listing cannot make the open window fetch outside the folder either.
    auto* open = Open<LoadFromIDiskWindow>();
    // The listing itself serves a name that climbs out of the folder; it is shown, but must not be
    // fetched.
    myTools->SetListing({u"../../etc/passwd"_qs});
    Connect(open);
    myTools->ClearLines();
    VmDiskListing::ClickRow(open, 0);
    Click(open, u"OpenButton"_qs);
    // The refused save name and the refused listed name each raise one message.
    QCOMPARE(myDialogs->Messages().size(), 2);
    QVERIFY(myTools->Lines().isEmpty());
    // The host is never asked to prepare for a replacement.
    QCOMPARE(myHost->myPrepares, 0);
}

// Without a temporary folder nothing is copied, and each window says so in its own words.
void TestNetDiskWindows::noTemporaryFolder_data() {
    QTest::addColumn<bool>("saveWindow");
    QTest::newRow("save window") << true;
    QTest::newRow("open window") << false;
}

void TestNetDiskWindows::noTemporaryFolder() {
    QFETCH(bool, saveWindow);
    myHost->myStore->AppendUrl(u"https://kept.example/"_qs);
    myTools->SetDownloadContent(Document({u"https://a.example/"_qs}));
    myTools->SetListing({u"remote.tvr"_qs});
    // The temporary folder is a file: nothing can be made in it, whoever runs the test.
    const QString notAFolder = myFolder.filePath(u"not a folder"_qs);
    // A plain file, created where the temporary folder should be.
    QFile(notAFolder).open(QIODevice::WriteOnly);
    const QByteArray temporary = qgetenv("TMPDIR");
    // Qt reads TMPDIR for the temporary path on Unix, so every temporary file the windows try to
    // create lands under a file and fails.
    qputenv("TMPDIR", notAFolder.toUtf8());
    VmNetDiskWindow* window = nullptr;
    if (saveWindow) {
        auto* save = Open<SaveToIDiskWindow>();
        Field(save, u"SaveAsNameField"_qs)->setText(u"Fresh"_qs);
        Click(save, u"SaveButton"_qs);
        window = save;
    } else {
        auto* open = Open<LoadFromIDiskWindow>();
        Connect(open);
        VmDiskListing::ClickRow(open, 0);
        Click(open, u"OpenButton"_qs);
        window = open;
    }
    QTRY_VERIFY(!window->IsOperationRunning());
    // The old value is put back right after the operation ends, before the checks.
    qputenv("TMPDIR", temporary);
    QCOMPARE(myDialogs->Messages(), QStringList{saveWindow ? SaveToIDiskWindow::NoTemporaryFileText()
                                                           : LoadFromIDiskWindow::NoTemporaryFileText()});
    // No copy line may be recorded in either direction.
    QVERIFY(std::none_of(myTools->Lines().cbegin(), myTools->Lines().cend(),
                         [](const QString& line) { return line.startsWith(u"cp "_qs); }));
    QCOMPARE(myHost->myReplacements, 0);
    QVERIFY(myHost->myStore->GetUrlUsingURL(u"https://kept.example/"_qs));
    QCOMPARE(window->Driver().GetState(), 0);
}

// No command line is involved any more: e-mail-style accounts and names beginning with "-" are names like
// any other. In the host part of an address, though, an account may hold only what a host name holds: an
// "@" there would send the password to another host.
void TestNetDiskWindows::accountAndDocumentNames_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("mounted");
    // The first row puts an e-mail account in the path, where "@" is allowed. In the second an "@"
    // in the host part gives no address, so mounted is empty. The third shows that dots and dashes
    // are accepted in the host.
    QTest::newRow("e-mail account in the path")
        << u"https://dav.example.org/remote.php/dav/files/{account}/"_qs << u"me@example.org"_qs
        << u"https://dav.example.org/remote.php/dav/files/me@example.org/"_qs;
    QTest::newRow("e-mail account in the host")
        << u"https://{account}.disk.example.org/"_qs << u"me@evil.example"_qs << QString();
    QTest::newRow("plain account in the host") << u"https://{account}.disk.example.org/"_qs << u"me-2.x"_qs
                                               << u"https://me-2.x.disk.example.org/"_qs;
}

void TestNetDiskWindows::accountAndDocumentNames() {
    QFETCH(QString, address);
    QFETCH(QString, account);
    QFETCH(QString, mounted);
    mySettings->SetText(QString::fromLatin1(VmWebDAV::kIDiskURLKey), address);
    mySettings->SetText(u"Tovrin_iDiskNameDefault"_qs, account);
    const QString path = myFolder.filePath(u"current.tvr"_qs);
    QFile(path).open(QIODevice::WriteOnly);
    myHost->myDocument = QFileInfo(path);
    auto* window = Open<SaveToIDiskWindow>();
    // A leading "-" in a document name is kept and uploaded as "-dash.tvr".
    Field(window, u"SaveAsNameField"_qs)->setText(u"-dash"_qs);
    Click(window, u"SaveButton"_qs);
    QTRY_VERIFY(!window->IsOperationRunning());
    const QStringList lines = myTools->Lines();
    const auto mount = std::find_if(lines.cbegin(), lines.cend(),
                                    [](const QString& line) { return line.startsWith(u"mount_webdav"_qs); });
    QVERIFY(mount != lines.cend());
    // Commands holds one entry per recorded line, so the line's index finds its command.
    const VmDiskCommand& command = myTools->Commands().at(mount - lines.cbegin());
    // The first argument is the address the mount was given; it is empty when none could be built.
    QCOMPARE(command.arguments.value(0), mounted);
    if (mounted.isEmpty()) {
        // No address: the mount fails as for a wrong disk name, and nothing is copied.
        QVERIFY(myTools->Uploads().isEmpty());
        QCOMPARE(myDialogs->Messages().size(), 1);
    } else {
        // The account is passed with the command, not inside the address.
        QCOMPARE(command.account, account);
        QCOMPARE(myTools->Uploads().value(u"-dash.tvr"_qs), QFileInfo(path).absoluteFilePath());
        QVERIFY(myDialogs->Messages().isEmpty());
    }
}

void TestNetDiskWindows::passwordDialogShowsTheAddressWhole_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("fits");
    QTest::newRow("http address") << u"http://127.0.0.1:8080/AccountName/"_qs << true;
    QTest::newRow("long https address")
        << u"https://a-rather-long-host-name.disk.macnewsplus.com/Documents/Vorl/AccountName/"_qs << true;
    QTest::newRow("wider than the screen")
        << u"https://disk.example/"_qs + QString(300, u'a') + u"/end/"_qs << false;
}

// The password dialog shows the disk's address in one piece, never broken after "http://"; one wider than
// the screen is shortened in its middle, keeps its beginning and end, and is whole in its tool tip.
void TestNetDiskWindows::passwordDialogShowsTheAddressWhole() {
    QFETCH(QString, address);
    QFETCH(bool, fits);
    QString shown;
    QString tip;
    bool wraps = true;
    bool cut = true;
    QRect dialogFrame;
    // Ask runs a modal loop and does not return until the dialog closes, so a 10 ms timer inspects
    // the dialog from inside that loop and then cancels it.
    QTimer look;
    look.setInterval(10);
    connect(&look, &QTimer::timeout, this, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        // Ticks before the password dialog is visible and active do nothing, and the timer keeps
        // polling.
        if (!dialog || dialog->objectName() != u"DiskPasswordWindow"_qs || !dialog->isVisible()) {
            return;
        }
        look.stop();
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            // The address label is found by its text, or, once shortened, by its tool tip holding
            // the full address.
            if (label->isVisible() && (label->text() == address || label->toolTip() == address)) {
                shown = label->text();
                tip = label->toolTip();
                wraps = label->wordWrap();
                // A label is cut if it is narrower than its size hint.
                cut = label->width() < label->sizeHint().width();
            }
        }
        dialogFrame = dialog->frameGeometry();
        QTest::mouseClick(dialog->findChild<QPushButton*>(u"CancelButton"_qs), Qt::LeftButton);
    });
    look.start();
    // Cancelling the dialog makes Ask return no password.
    QCOMPARE(DiskPasswordWindow::Ask(u"AccountName"_qs, address), std::nullopt);
    QVERIFY2(!wraps && !cut, qPrintable(shown));
    // The whole dialog frame, including the long-address rows, must fit within the screen's
    // available area.
    QVERIFY(QApplication::primaryScreen()->availableGeometry().contains(dialogFrame));
    if (fits) {
        QCOMPARE(shown, address);
    } else {
        // The shortened text keeps the start and the end of the address and drops part of the run
        // of "a"s in its middle.
        QVERIFY2(shown.startsWith(u"https://disk.example/aaa"_qs) && shown.endsWith(u"aaa/end/"_qs) &&
                     shown.size() < address.size(),
                 qPrintable(shown));
        QCOMPARE(tip, address);
    }
}

VORL_TEST_MAIN(TestNetDiskWindows)
#include "TestNetDiskWindows.moc"
