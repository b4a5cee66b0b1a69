/*
 * Tests the File menu's save, save-as, open and new commands against one running application, with
 * scripted pickers standing in for file dialogs and scripted dialogs answering the save prompts.
 * Qt Test runs the slots in their declared order, and each test builds on the document, preference
 * and collection state the one before it left, so the slots cannot be reordered or run alone. The
 * exceptions are the two tests that drive the program's own QFileDialog. Those tests swap out the
 * scripted file dialogs through VmFileDialogs::Replace and put them back afterwards.
 */
#include "collection_window/VmWorkplace.h"
#include "model/VmPreferences.h"
#include "model/VmUrlManager.h"
#include "support/VmAppTestMain.h"
#include "support/VmScriptedDialogs.h"
#include "support/VmScriptedPickers.h"
#include "widgets/MenuBar1.h"

#include <QFileDialog>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

// Saving and opening collection documents from the File menu, through scripted file dialogs.
class TestAppDocuments : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void saveUnnamedAsksForMyURLs();
    void saveAsProposesTheCurrentName();
    void failedSaveKeepsTheDocument();
    void openCancelledKeepsCollectionAndDocument();
    void cancelInTheSavePromptAsksNoFile();
    void openBrokenFileChangesNothing();
    void openReplacesTheCollection();
    void newAndCleanCollections();
    void saveDialogGivesTypedNamesTheExtension();
    void dialogsOfferCollectionsWhereTheDocumentLies();
    void cleanup();

private:
    // Shortcuts to the single application instance and its local URL store, which all tests share.
    static App* TheApp() { return App::Instance(); }
    static VmUrlManager* Store() { return App::Instance()->GetLocalURLManager(); }
    static QString LastFile() {
        VmPreferences* preferences = App::Instance()->GetPreferences();
        // The preference holding the last saved or opened document. A missing preference reads as
        // an empty string.
        const QString key = u"Tovrin_LastFile"_qs;
        return preferences->HasProperty(key) ? preferences->GetProperty(key).ToText() : QString();
    }
    static QString Title() { return App::Instance()->GetLocalWorkplace()->Window()->windowTitle(); }
    // Absolute path of a file in the temporary folder, the form in which the application reports
    // its open file.
    QString Path(const QString& name) const { return QFileInfo(myFolder.filePath(name)).absoluteFilePath(); }

    // Removed with all documents when the test object is destroyed. Every test of the run writes
    // into this same folder.
    QTemporaryDir myFolder;
    std::unique_ptr<VmScriptedDialogs> myDialogs;
    std::unique_ptr<VmScriptedPickers> myPickers;
};

void TestAppDocuments::initTestCase() {
    // The default view must exist before Start, and Start opens asynchronously, so the test waits
    // up to five seconds for Opened.
    TheApp()->MakeDefaultView();
    QSignalSpy opened(TheApp(), &App::Opened);
    TheApp()->Start();
    QVERIFY(opened.wait(5000));
}

void TestAppDocuments::init() {
    // Fresh scripted objects per test, so Requests() and Shown() only hold what the current test
    // caused and index 0 is its first request.
    myDialogs = std::make_unique<VmScriptedDialogs>();
    myPickers = std::make_unique<VmScriptedPickers>();
}

void TestAppDocuments::cleanup() {
    // Released in reverse order of creation. After the tests that already reset myPickers, this
    // reset does nothing.
    myPickers.reset();
    myDialogs.reset();
}

void TestAppDocuments::saveUnnamedAsksForMyURLs() {
    // One URL in a collection with no document, so Save has to ask for a file.
    Store()->AppendUrl(u"http://one.example/"_qs);
    // Scripted without the extension, which the checks below expect to be added as "first.tvr".
    myPickers->ScriptFile(myFolder.filePath(u"first"_qs));
    MenuBar1::Instance()->Choose(u"FileSave"_qs);
    QCOMPARE(myPickers->Requests().size(), 1);
    QCOMPARE(myPickers->Requests().at(0).kind, u"save"_qs);
    QCOMPARE(myPickers->Requests().at(0).proposedName, u"MyURLs.tvr"_qs);
    QCOMPARE(myPickers->Requests().at(0).filter, u"Vorl collection (*.tvr)"_qs);
    QVERIFY(QFile::exists(Path(u"first.tvr"_qs)));
    QCOMPARE(TheApp()->GetOpenFI()->absoluteFilePath(), Path(u"first.tvr"_qs));
    QCOMPARE(LastFile(), Path(u"first.tvr"_qs));
    QVERIFY(!Store()->IsDirty());
    // The title counts one URL for the single URL appended.
    QCOMPARE(Title(), u"Collection : 1 : URLs in Smart Group  [ first.tvr ]"_qs);
    // Saving again asks nothing.
    Store()->AppendUrl(u"http://two.example/"_qs);
    // Appending does not refresh the title, so it still shows the count from the save.
    QCOMPARE(Title(), u"Collection : 1 : URLs in Smart Group  [ first.tvr ]"_qs);
    MenuBar1::Instance()->Choose(u"FileSave"_qs);
    // Still one request: a document with a name is saved in place. first.tvr now holds two URLs.
    QCOMPARE(myPickers->Requests().size(), 1);
    QVERIFY(!Store()->IsDirty());
}

void TestAppDocuments::saveAsProposesTheCurrentName() {
    myPickers->ScriptFile(Path(u"second.tvr"_qs));
    MenuBar1::Instance()->Choose(u"FileSaveAs"_qs);
    // Save As proposes the full path of the current document, not a bare name.
    QCOMPARE(myPickers->Requests().at(0).proposedName, Path(u"first.tvr"_qs));
    QCOMPARE(myPickers->Requests().at(0).filter, u"Vorl collection (*.tvr)"_qs);
    QCOMPARE(TheApp()->GetOpenFI()->absoluteFilePath(), Path(u"second.tvr"_qs));
    QCOMPARE(LastFile(), Path(u"second.tvr"_qs));
    // Cancel changes nothing.
    MenuBar1::Instance()->Choose(u"FileSaveAs"_qs);
    QCOMPARE(TheApp()->GetOpenFI()->absoluteFilePath(), Path(u"second.tvr"_qs));
}

void TestAppDocuments::failedSaveKeepsTheDocument() {
    Store()->AppendUrl(u"http://three.example/"_qs);
    // The folder does not exist, so the save fails and one error dialog is shown.
    myPickers->ScriptFile(Path(u"no such folder/third"_qs));
    MenuBar1::Instance()->Choose(u"FileSaveAs"_qs);
    QCOMPARE(myDialogs->Shown().size(), 1);
    QCOMPARE(TheApp()->GetOpenFI()->absoluteFilePath(), Path(u"second.tvr"_qs));
    QCOMPARE(LastFile(), Path(u"second.tvr"_qs));
    // The third URL stays unsaved, which the next test relies on.
    QVERIFY(Store()->IsDirty());
}

void TestAppDocuments::openCancelledKeepsCollectionAndDocument() {
    QVERIFY(Store()->IsDirty());
    // The alternate button is "Don't save" in this prompt, as the public collection test checks.
    myDialogs->ScriptAnswer(VmDialogButton::Alternate);
    MenuBar1::Instance()->Choose(u"FileOpen"_qs);
    // The prompt names the current document because the collection is dirty.
    QCOMPARE(myDialogs->CountWithMessage(u"Save unsaved changes to file \"second.tvr\"?"_qs), 1);
    // The open picker is cancelled (no file scripted), so the answer "Don't save" discards nothing
    // yet.
    QCOMPARE(myPickers->Requests().size(), 1);
    QCOMPARE(myPickers->Requests().at(0).kind, u"open"_qs);
    QCOMPARE(myPickers->Requests().at(0).filter, u"Vorl collection (*.tvr)"_qs);
    // GetNrOfURLs is one less than the URL count: three URLs read 2, as an empty store reads -1
    // and the two-URL first.tvr reads 1 later.
    QCOMPARE(Store()->GetNrOfURLs(), 2);
    QVERIFY(Store()->IsDirty());
    QCOMPARE(TheApp()->GetOpenFI()->absoluteFilePath(), Path(u"second.tvr"_qs));
}

void TestAppDocuments::cancelInTheSavePromptAsksNoFile() {
    // Cancel in the save prompt stops the command before any picker is shown.
    myDialogs->ScriptAnswer(VmDialogButton::Cancel);
    MenuBar1::Instance()->Choose(u"FileOpen"_qs);
    QCOMPARE(myDialogs->Shown().size(), 1);
    QVERIFY(myPickers->Requests().isEmpty());
    // A document handed to the program goes through the same prompt.
    myDialogs->ScriptAnswer(VmDialogButton::Cancel);
    // Opening a document handed in from outside hits the same dirty-state prompt, and cancelling
    // it keeps the three URLs and second.tvr.
    TheApp()->Event_OpenDocument(QFileInfo(Path(u"first.tvr"_qs)));
    QCOMPARE(Store()->GetNrOfURLs(), 2);
    QCOMPARE(TheApp()->GetOpenFI()->absoluteFilePath(), Path(u"second.tvr"_qs));
}

void TestAppDocuments::openBrokenFileChangesNothing() {
    // Save first, so that no prompt comes between.
    MenuBar1::Instance()->Choose(u"FileSave"_qs);
    QVERIFY(!Store()->IsDirty());
    QFile broken(Path(u"broken.tvr"_qs));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    // A file that is not a readable collection. The failed read must leave every part of the
    // current state alone.
    broken.write("PK\x03\x04 no zip after all");
    broken.close();
    myPickers->ScriptFile(broken.fileName());
    MenuBar1::Instance()->Choose(u"FileOpen"_qs);
    // The only dialog is the read error, since no save prompt appears for a clean collection.
    QCOMPARE(myDialogs->Shown().size(), 1);
    QCOMPARE(Store()->GetNrOfURLs(), 2);
    QCOMPARE(TheApp()->GetOpenFI()->absoluteFilePath(), Path(u"second.tvr"_qs));
    QCOMPARE(LastFile(), Path(u"second.tvr"_qs));
}

void TestAppDocuments::openReplacesTheCollection() {
    // first.tvr holds the two URLs of the first test's second save.
    myPickers->ScriptFile(Path(u"first.tvr"_qs));
    MenuBar1::Instance()->Choose(u"FileOpen"_qs);
    QCOMPARE(Store()->GetNrOfURLs(), 1);
    QVERIFY(!Store()->IsDirty());
    QCOMPARE(TheApp()->GetOpenFI()->absoluteFilePath(), Path(u"first.tvr"_qs));
    QCOMPARE(LastFile(), Path(u"first.tvr"_qs));
    // The title is refreshed on open: two URLs, while GetNrOfURLs reads 1.
    QCOMPARE(Title(), u"Collection : 2 : URLs in Smart Group  [ first.tvr ]"_qs);
}

void TestAppDocuments::newAndCleanCollections() {
    // Remove all URLs: the document stays the current one.
    MenuBar1::Instance()->Choose(u"CleanWorkplaceMenu"_qs);
    QCOMPARE(Store()->GetNrOfURLs(), -1);
    QCOMPARE(TheApp()->GetOpenFI()->absoluteFilePath(), Path(u"first.tvr"_qs));
    // New Default Collection: the default content, no document.
    MenuBar1::Instance()->Choose(u"FileNewDefaultMenu"_qs);
    // The default content may hold no URLs (-1 is one less than zero), but it has categories.
    QVERIFY(Store()->GetNrOfURLs() >= 0);
    QVERIFY(Store()->GetNrOfCategories() > 0);
    QVERIFY(!TheApp()->GetOpenFI());
    // New empty Collection after a change: the prompt's "Don't save" drops it.
    Store()->AppendUrl(u"http://four.example/"_qs);
    // The collection has no document, so the prompt's message speaks of a new file.
    myDialogs->ScriptAnswer(VmDialogButton::Alternate);
    MenuBar1::Instance()->Choose(u"FileNew"_qs);
    QCOMPARE(myDialogs->CountWithMessage(u"Save unsaved changes to new file?"_qs), 1);
    // "Don't save" drops the appended URL, leaving no URLs and no categories.
    QCOMPARE(Store()->GetNrOfURLs(), -1);
    QCOMPARE(Store()->GetNrOfCategories(), 0);
    QVERIFY(!Store()->IsDirty());
    QCOMPARE(Title(), u" Collection : Smart Group Empty  [ unsaved ]"_qs);
}

void TestAppDocuments::saveDialogGivesTypedNamesTheExtension() {
    // The program's own save dialog, answered the way a user would: a name typed without ".tvr".
    myPickers.reset();
    // Replace returns the scripted dialogs it displaces, which are reinstalled afterwards.
    VmFileDialogs* scripted = VmFileDialogs::Replace(nullptr);
    // A zero timer fires once the modal dialog's own event loop is running, so the dialog is
    // already the active modal widget.
    QTimer::singleShot(0, [this] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        // Keeps any overwrite question from standing between the typed name and accept.
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
        dialog->selectFile(Path(u"typed"_qs));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    const std::optional<QString> chosen =
        VmFileDialogs::Current().SaveFile(nullptr, u"MyURLs.tvr"_qs, u"Vorl collection (*.tvr)"_qs);
    VmFileDialogs::Replace(scripted);
    // "typed" comes back as "typed.tvr", taken from the filter given to SaveFile.
    QCOMPARE(chosen, std::optional<QString>(Path(u"typed.tvr"_qs)));
}

// Save As and Open show the program's own dialogs offering collections, in the current document's folder.
void TestAppDocuments::dialogsOfferCollectionsWhereTheDocumentLies() {
    // A subfolder distinct from the temporary folder, so the dialog's folder has to come from the
    // document.
    QVERIFY(QDir(myFolder.path()).mkpath(u"docs"_qs));
    myPickers->ScriptFile(Path(u"docs/fourth.tvr"_qs));
    MenuBar1::Instance()->Choose(u"FileSaveAs"_qs);
    QCOMPARE(TheApp()->GetOpenFI()->absoluteFilePath(), Path(u"docs/fourth.tvr"_qs));
    // A clean collection keeps the save prompt away from the Open command below.
    QVERIFY(!Store()->IsDirty());
    myPickers.reset();
    VmFileDialogs* scripted = VmFileDialogs::Replace(nullptr);
    const QString folder = TheApp()->GetOpenFI()->absolutePath();
    for (const QString& item : {u"FileSaveAs"_qs, u"FileOpen"_qs}) {
        QStringList filters;
        QString shownFolder;
        // If no modal file dialog is active, filters and shownFolder stay empty and both
        // comparisons fail.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog) {
                filters = dialog->nameFilters();
                shownFolder = dialog->directory().absolutePath();
                // Rejecting leaves the document unchanged, so the second pass still sees
                // docs/fourth.tvr as current.
                dialog->reject();
            }
        });
        MenuBar1::Instance()->Choose(item);
        QCOMPARE(filters, QStringList{u"Vorl collection (*.tvr)"_qs});
        QCOMPARE(shownFolder, folder);
    }
    // Reinstalls the dialogs taken out before the loop.
    VmFileDialogs::Replace(scripted);
}

VM_APP_TEST_MAIN(TestAppDocuments)
#include "TestAppDocuments.moc"
