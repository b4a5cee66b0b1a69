/*
 * Starts the application once with a recorded last document and the drop-box preference on, in a
 * mode read from the environment, then checks the result in two slots. initTestCase writes the
 * document for the mode (a saved collection for "valid", plain text for "broken", nothing
 * otherwise) and stores its path and the drop-box flag in the preferences. It also registers an
 * assistant factory that only records whether the drop box and a document were open when the
 * assistant was due. lastDocument checks windows, store, dialogs and the remembered path per mode;
 * dropBoxOpensBeforeTheAssistant checks the order recorded in myOrder.
 */
#include "VmAppTestMain.h"
#include "app/DropWindow.h"
#include "collection_window/VmWorkplace.h"
#include "model/VmPreferences.h"
#include "model/VmUrlManager.h"
#include "platform/VmWindowRegistry.h"
#include "support/VmScriptedDialogs.h"

#include <QSignalSpy>
#include <QTemporaryDir>

// A start with a last document recorded (VORL_TEST_LAST_DOCUMENT: "valid", "broken" or "missing") and the
// drop box switched on: the drop box opens before the assistant and the document after it, into the one
// default window; a broken one is reported once and forgotten, a missing one is skipped in silence.
class TestAppLastDocument : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void lastDocument();
    void dropBoxOpensBeforeTheAssistant();
    void cleanupTestCase();

private:
    // The mode from VORL_TEST_LAST_DOCUMENT; any value other than "valid" or "broken" leaves the
    // file unwritten, which is the missing case.
    QString myMode;
    QTemporaryDir myFolder;
    QString myDocument;
    VmScriptedDialogs* myDialogs = nullptr;
    // Filled by the assistant factory, two entries per call: the drop box state, then the document
    // state.
    QStringList myOrder;
};

void TestAppLastDocument::initTestCase() {
    myMode = qEnvironmentVariable("VORL_TEST_LAST_DOCUMENT");
    // An unset variable fails the whole case here instead of silently running the missing branch.
    QVERIFY(!myMode.isEmpty());
    myDocument = myFolder.filePath(u"last.tvr"_qs);
    if (myMode == u"valid") {
        VmUrlManager store;
        store.AppendUrl(u"http://a.example/"_qs);
        store.AppendUrl(u"http://b.example/"_qs);
        QVERIFY(store.SaveToFile(QFileInfo(myDocument), true));
    } else if (myMode == u"broken") {
        QFile file(myDocument);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("this is no collection document");
    }
    {
        // Scoped so this preferences object is gone before the application starts.
        VmPreferences preferences;
        preferences.SetProperty(u"Tovrin_LastFile"_qs, VmValue(myDocument));
        preferences.SetProperty(u"Tovrin_OpenDropBoxOnStart"_qs, VmValue(true));
    }
    myDialogs = new VmScriptedDialogs;
    App* app = App::Instance();
    // The factory returns no widget, so no assistant appears; it serves only as a probe of what
    // was open at that moment.
    app->RegisterWindow(u"AssistWindow"_qs, [this] {
        myOrder.append(DropWindow::Existing() ? u"drop box open"_qs : u"no drop box"_qs);
        myOrder.append(App::Instance()->GetOpenFI() ? u"document open"_qs : u"no document"_qs);
        return static_cast<QWidget*>(nullptr);
    });
    app->MakeDefaultView();
    // The spy exists before Start so an Opened emitted during the start is not missed.
    QSignalSpy opened(app, &App::Opened);
    app->Start();
    QVERIFY(opened.wait(5000));
}

void TestAppLastDocument::lastDocument() {
    App* app = App::Instance();
    VmPreferences* preferences = app->GetPreferences();
    int collectionWindows = 0;
    for (QWidget* window : VmWindowRegistry::Instance().WindowsFrontToBack()) {
        collectionWindows += dynamic_cast<VmWorkplace*>(window) ? 1 : 0;
    }
    QCOMPARE(collectionWindows, 1);
    VmUrlManager* store = app->GetLocalURLManager();
    QVERIFY(store);
    if (myMode == u"valid") {
        QVERIFY(app->GetOpenFI());
        QCOMPARE(app->GetOpenFI()->absoluteFilePath(), QFileInfo(myDocument).absoluteFilePath());
        QCOMPARE(store->GetNrOfURLs(), 1);
        QVERIFY(!store->IsDirty());
        QCOMPARE(app->GetLocalWorkplace()->Window()->windowTitle(),
                 u"Collection : 2 : URLs in Smart Group  [ last.tvr ]"_qs);
        QCOMPARE(myDialogs->Shown().size(), 0);
    } else if (myMode == u"broken") {
        QVERIFY(!app->GetOpenFI());
        QCOMPARE(store->GetNrOfURLs(), -1);
        QCOMPARE(myDialogs->Shown().size(), 1);
        // A broken document is forgotten: its path is cleared from the preferences, and the one
        // dialog above reported it.
        QVERIFY(preferences->GetProperty(u"Tovrin_LastFile"_qs).ToText().isEmpty());
    } else {
        QVERIFY(!app->GetOpenFI());
        QCOMPARE(myDialogs->Shown().size(), 0);
        // A missing document stays recorded, and no dialog appears.
        QCOMPARE(preferences->GetProperty(u"Tovrin_LastFile"_qs).ToText(), myDocument);
    }
}

void TestAppLastDocument::dropBoxOpensBeforeTheAssistant() {
    // The drop box opens before the assistant, the last document comes back after it.
    QCOMPARE(myOrder, (QStringList{u"drop box open"_qs, u"no document"_qs}));
    QVERIFY(DropWindow::Existing());
    QVERIFY(DropWindow::Existing()->isVisible());
    QVERIFY(App::Instance()->IsWindowVisible(9));
}

void TestAppLastDocument::cleanupTestCase() {
    delete myDialogs;
}

VM_APP_TEST_MAIN(TestAppLastDocument)
#include "TestAppLastDocument.moc"
