/*
 * Drives the collection window's URL editor and Smart Group editor through the window's own
 * commands (HandleCMAction, EditCategory) and checks what reaches the stored records afterwards.
 * Each test builds a collection with the fixture's Store and Open. It then registers a
 * VmModalAnswer whose lambda fills in or cancels the editor, and only after that runs the command
 * that opens the editor. Scripted pickers supply colours for the swatch, and the scene records
 * every dialog shown, so a test can assert that no message appeared. Data-driven rows use a null
 * QString to mean "leave the field as shown" and an empty one to mean a real empty value.
 */
#include "collection_window/CatEdWindow.h"
#include "collection_window/URLEdWindow.h"
#include "collection_window/VmURLListModel.h"
#include "collection_window/VmWorkplaceServices.h"
#include "collection_window/WorkplaceWindow.h"
#include "core/VmTools.h"
#include "support/VmScriptedPickers.h"
#include "support/VmWorkplaceFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "support/VmModalAnswer.h"
#include "support/VmTestPrograms.h"
#include "widgets/VmColorSwatch.h"

using namespace Qt::Literals::StringLiterals;
using namespace VmWorkplaceFixture;

// The URL editor and the Smart Group editor as the window's commands use them: what Save writes, what
// Cancel leaves, and how new links and groups join the collection.
class TestWorkplaceEditors : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Builds a fresh scene and a fresh set of scripted pickers for every test function, so no
    // scripted colour, recorded request or shown dialog carries over to the next test.
    void init();
    // Destroys the two fixtures in the reverse order of their creation in init.
    void cleanup();
    void urlEditorSave_data();
    void urlEditorSave();
    void urlEditorCancel();
    void urlEditorEnlarged();
    void newURL_data();
    void newURL();
    void groupEditorSave_data();
    void groupEditorSave();
    void groupEditorCancel();
    void newGroupInFolder();

private:
    // Holds the dialog recorder (dialogs.Shown()) and the services whose localWorkplace the group
    // tests point at the window under test.
    std::unique_ptr<VmWorkplaceScene> myScene;
    // Answers colour requests with colours scripted beforehand and records each request, so a test
    // can count requests and check their prompt.
    std::unique_ptr<VmScriptedPickers> myPickers;
};

namespace {
// Finds an editor widget by its object name; findChild returns null when no child has that name,
// so a renamed widget makes the test dereference null.
template <typename T> T* Field(QWidget* editor, const char* name) {
    return editor->findChild<T*>(QString::fromLatin1(name));
}
} // namespace

void TestWorkplaceEditors::init() {
    myScene = std::make_unique<VmWorkplaceScene>();
    myPickers = std::make_unique<VmScriptedPickers>();
}

void TestWorkplaceEditors::cleanup() {
    myPickers.reset();
    myScene.reset();
}

// In row "unchanged", colour is null, so property "6" is never set and Save writes "0-0-0". Its
// quickJump "TRUE" sets the flag, and the editor shows it ticked. Row "blanks kept" shows that
// Save stores the typed address untrimmed.
void TestWorkplaceEditors::urlEditorSave_data() {
    QTest::addColumn<QString>("colour");    // stored before the edit
    QTest::addColumn<QString>("quickJump"); // stored before the edit
    QTest::addColumn<QString>("typedURL");  // null: left as it was
    QTest::addColumn<QString>("picked");    // a colour confirmed in the picker; null: none picked
    QTest::addColumn<bool>("tick");
    QTest::addColumn<QString>("storedURL");
    QTest::addColumn<QString>("storedColour");
    QTest::addColumn<bool>("storedQuickJump");
    const QString address = u"http://host/1"_s;
    QTest::newRow("unchanged: black and a lower-case flag written")
        << QString() << u"TRUE"_s << QString() << QString() << true << address << u"0-0-0"_s << true;
    QTest::newRow("blanks kept") << u"1-2-3"_s << QString() << u"  http://spaced/  "_s << QString() << false
                                 << u"  http://spaced/  "_s << u"1-2-3"_s << false;
    QTest::newRow("picked red") << QString() << QString() << QString() << u"255-0-0"_s << true << address
                                << u"255-0-0"_s << true;
    QTest::newRow("address of another link") << QString() << QString() << u"HTTP://HOST/2"_s << QString()
                                             << false << u"HTTP://HOST/2"_s << u"0-0-0"_s << false;
}

void TestWorkplaceEditors::urlEditorSave() {
    QFETCH(QString, colour);
    QFETCH(QString, quickJump);
    QFETCH(QString, typedURL);
    QFETCH(QString, picked);
    QFETCH(bool, tick);
    QFETCH(QString, storedURL);
    QFETCH(QString, storedColour);
    QFETCH(bool, storedQuickJump);
    auto store = Store(NumberedAddresses(3));
    const VmURLPtr url = store->URLs().at(1);
    url->SetProperty(u"3"_s, u"Title"_s);
    url->SetProperty(u"5"_s, u"2024-1-2"_s);
    if (!colour.isNull())
        url->SetProperty(u"6"_s, colour);
    // The case-insensitive compare turns "TRUE" into true, and null or empty into false.
    url->SetBooleanProperty(u"7"_s, quickJump.compare(u"true"_s, Qt::CaseInsensitive) == 0);
    WorkplaceWindow* window = Open(std::move(store));
    // The colour is scripted before the editor opens, so the swatch click inside the answer
    // receives it instead of waiting for a real picker.
    if (!picked.isNull())
        myPickers->ScriptColor(VmTools::ColorFromString(picked));
    VmModalAnswer<URLEdWindow> answer([&](URLEdWindow& editor) {
        // The fields come from the record.
        QCOMPARE(Field<QLineEdit>(&editor, "TitleField")->text(), u"Title"_s);
        // The editor must show the stored flag: ticked exactly when the row gave a non-empty
        // quickJump.
        QCOMPARE(Field<QCheckBox>(&editor, "QuickJumpCheckBox")->isChecked(), !quickJump.isEmpty());
        if (!typedURL.isNull())
            Field<QLineEdit>(&editor, "URLField")->setText(typedURL);
        if (!picked.isNull())
            Field<VmColorSwatch>(&editor, "TextColorPickerCanvas")->Clicked();
        Field<QCheckBox>(&editor, "QuickJumpCheckBox")->setChecked(tick);
        // SaveValues is called inside the answer, so the record is already written when
        // HandleCMAction returns.
        editor.SaveValues();
    });
    // Row 1 is selected because the record edited above is URLs().at(1); the command edits the
    // selected row.
    SelectURLRows(window, {1});
    window->HandleCMAction(u"URL Properties..."_s);
    QCOMPARE(url->GetProperty(u"1"_s), storedURL);
    QCOMPARE(url->GetProperty(u"3"_s), u"Title"_s);
    QCOMPARE(url->GetProperty(u"6"_s), storedColour);
    QCOMPARE(url->GetBooleanProperty(u"7"_s), storedQuickJump);
    QCOMPARE(url->GetProperty(u"5"_s), u"2024-1-2"_s);
    QVERIFY(window->GetURLManager()->IsDirty());
    // The list model must return the newly stored address as well, not only the record held in
    // url.
    QCOMPARE(window->URLModel()->URLAt(1)->GetProperty(u"1"_s), storedURL);
    if (!picked.isNull()) {
        // With a colour picked, exactly one request is made, and it carries the prompt
        // "Textcolor".
        QCOMPARE(myPickers->Requests().size(), 1);
        QCOMPARE(myPickers->Requests().first().prompt, u"Textcolor"_s);
    }
    // Saving an address that another link already has (row "address of another link") shows no
    // dialog, unlike the New URL path tested below.
    QVERIFY(myScene->dialogs.Shown().isEmpty());
}

// Opens the editor twice on the same link and cancels both times. The swatch colour seen at each
// opening shows whether the first cancel leaked the picked red into the record.
void TestWorkplaceEditors::urlEditorCancel() {
    WorkplaceWindow* window = Open(Store(NumberedAddresses(2)));
    const VmURLPtr url = window->GetURLManager()->URLs().at(0);
    url->SetProperty(u"6"_s, u"0-0-255"_s);
    myPickers->ScriptColor(QColor(255, 0, 0));
    QList<QColor> shown;
    VmModalAnswer<URLEdWindow> answer([&](URLEdWindow& editor) {
        auto* swatch = Field<VmColorSwatch>(&editor, "TextColorPickerCanvas");
        shown << swatch->FillColor();
        Q_EMIT swatch->Clicked();
        Field<QLineEdit>(&editor, "URLField")->setText(u"http://changed/"_s);
        editor.CancelEdit();
    });
    SelectURLRows(window, {0});
    window->HandleCMAction(u"URL Properties..."_s);
    // The second run of the same command invokes the answer lambda again, so it records a second
    // swatch colour and cancels again.
    window->HandleCMAction(u"URL Properties..."_s);
    // The picked colour never reached the record: the next edit shows the old one.
    QCOMPARE(shown, (QList<QColor>{QColor(0, 0, 255), QColor(0, 0, 255)}));
    QCOMPARE(url->GetProperty(u"1"_s), u"http://host/0"_s);
    QCOMPARE(url->GetProperty(u"6"_s), u"0-0-255"_s);
    // Cancel leaves the collection clean, even though the address field and the swatch were
    // changed in the editor.
    QVERIFY(!window->GetURLManager()->IsDirty());
}

// Checks that the editor opens at 508x392 and that, after growing by 100 in width and 50 in
// height, its fields stretch and its lower controls move to the given rectangles.
void TestWorkplaceEditors::urlEditorEnlarged() {
    VmURL url(u"http://host/"_s);
    URLEdWindow* editor = URLEdWindow::Instance();
    editor->StartEdit(url);
    editor->show();
    QCOMPARE(editor->size(), QSize(508, 392));
    editor->resize(608, 442);
    const auto geometry = [editor](const char* name) {
        return editor->findChild<QWidget*>(QString::fromLatin1(name))->geometry();
    };
    QCOMPARE(geometry("KeywordsField"), QRect(145, 132, 442, 193));
    QCOMPARE(geometry("URLField"), QRect(143, 98, 444, 22));
    QCOMPARE(geometry("RelatedToField"), QRect(145, 337, 442, 21));
    QCOMPARE(geometry("PushButton1"), QRect(498, 403, 90, 20));
    QCOMPARE(geometry("QuickJumpCheckBox"), QRect(570, 370, 22, 22));
    // The captions stay beside their fields.
    QCOMPARE(geometry("StaticText1"), QRect(60, 98, 73, 22));
    QCOMPARE(geometry("StaticText8"), QRect(43, 370, 91, 20));
    // Deletes the shared instance that URLEdWindow::Instance returned, after showing it for the
    // geometry checks.
    delete editor;
}

// The message column is null when no dialog should appear. Row "empty" drops the link silently,
// while three blanks are rejected with the "allready in workplace" message. The message joins its
// two parts with two carriage returns.
void TestWorkplaceEditors::newURL_data() {
    QTest::addColumn<QString>("typed"); // null: Cancel
    QTest::addColumn<bool>("added");
    QTest::addColumn<QString>("message");
    QTest::newRow("new address") << u"http://new.example.com/"_s << true << QString();
    QTest::newRow("known address in capitals")
        << u"HTTP://HOST/1"_s << false
        << u"New URL not saved, since allready in workplace.\r\rURL: HTTP://HOST/1"_s;
    QTest::newRow("empty: dropped quietly") << u""_s << false << QString();
    QTest::newRow("blanks: dropped with the message")
        << u"   "_s << false << u"New URL not saved, since allready in workplace.\r\rURL:    "_s;
    QTest::newRow("cancel") << QString() << false << QString();
}

void TestWorkplaceEditors::newURL() {
    QFETCH(QString, typed);
    QFETCH(bool, added);
    QFETCH(QString, message);
    // A group that shows none of the links: the new one is added all the same, the last row selected.
    WorkplaceWindow* window = Open(Store(NumberedAddresses(3), {{u"Only 2"_s, u"host/2"_s}}));
    SelectGroupRow(window, 1);
    // Confirms the group filter took effect before the new link is added.
    QCOMPARE(window->URLModel()->rowCount(), 1);
    VmModalAnswer<URLEdWindow> answer([&](URLEdWindow& editor) {
        // A new link starts with empty text fields, an unticked quick-jump box and a black swatch.
        for (const char* name : {"URLField", "TitleField", "RelatedToField"})
            QVERIFY(Field<QLineEdit>(&editor, name)->text().isEmpty());
        QVERIFY(Field<QPlainTextEdit>(&editor, "KeywordsField")->toPlainText().isEmpty());
        QVERIFY(!Field<QCheckBox>(&editor, "QuickJumpCheckBox")->isChecked());
        QCOMPARE(Field<VmColorSwatch>(&editor, "TextColorPickerCanvas")->FillColor(), QColor(0, 0, 0));
        if (typed.isNull()) {
            editor.CancelEdit();
            return;
        }
        Field<QLineEdit>(&editor, "URLField")->setText(typed);
        editor.SaveValues();
    });
    window->HandleCMAction(u"new url..."_s);
    // GetNrOfURLs returns the last zero-based index. Three numbered links give 2, one added link
    // gives 3, and an emptied collection gives -1 elsewhere.
    QCOMPARE(window->GetURLManager()->GetNrOfURLs(), added ? 3 : 2);
    QCOMPARE(window->GetURLManager()->IsDirty(), added);
    QStringList messages;
    for (const VmDialogRequest& request : myScene->dialogs.Shown())
        messages << request.message;
    QCOMPARE(messages, message.isNull() ? QStringList() : QStringList{message});
    if (added) {
        QCOMPARE(window->GetURLManager()->URLs().last()->GetProperty(u"1"_s), typed);
        // The newly added link becomes the selected row, which is the model's last row even when
        // the selected group would not otherwise show it.
        QCOMPARE(window->ListIndex(), window->URLModel()->rowCount() - 1);
    }
}

// Row "slash removed" turns the typed "Web/News" into "WebNews". Row "folder trimmed" saves "  My
// Links  " as "My Links/Solo" but keeps the filter " .dmg " untrimmed. A blank filter is stored as
// "*". In "Archives/B/C", only "B" is shown, and the save writes "Archives/B".
void TestWorkplaceEditors::groupEditorSave_data() {
    QTest::addColumn<QString>("name"); // the group's stored name; empty: a new group
    QTest::addColumn<QString>("shownName");
    QTest::addColumn<QString>("shownFolder");
    QTest::addColumn<QString>("typedName");   // null: left as shown
    QTest::addColumn<QString>("typedFolder"); // null: left as shown
    QTest::addColumn<QString>("urlFilter");
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<QString>("storedFilter");
    const QString none = u"- no folder -"_s;
    QTest::newRow("slash removed from the name") << u"Solo"_s << u"Solo"_s << none << u"Web/News"_s
                                                 << QString() << u".sit"_s << u"WebNews"_s << u".sit"_s;
    QTest::newRow("folder trimmed") << u"Solo"_s << u"Solo"_s << none << QString() << u"  My Links  "_s
                                    << u" .dmg "_s << u"My Links/Solo"_s << u" .dmg "_s;
    QTest::newRow("no folder in capitals") << u"Archives/Mac"_s << u"Mac"_s << u"Archives"_s << QString()
                                           << u"- NO FOLDER -"_s << u"x"_s << u"Mac"_s << u"x"_s;
    QTest::newRow("blank URL filter matches all")
        << u"Solo"_s << u"Solo"_s << none << QString() << QString() << u"   "_s << u"Solo"_s << u"*"_s;
    QTest::newRow("third field dropped") << u"Archives/B/C"_s << u"B"_s << u"Archives"_s << QString()
                                         << QString() << u"x"_s << u"Archives/B"_s << u"x"_s;
    QTest::newRow("folder chosen without regard to case")
        << u"archives/Old"_s << u"Old"_s << u"Archives"_s << QString() << QString() << u"x"_s
        << u"Archives/Old"_s << u"x"_s;
    // A folder the local collection lacks is still offered, so an unchanged save keeps it.
    QTest::newRow("unknown folder kept") << u"Elsewhere/Thing"_s << u"Thing"_s << u"Elsewhere"_s << QString()
                                         << QString() << u"x"_s << u"Elsewhere/Thing"_s << u"x"_s;
    QTest::newRow("new, empty name, no folder")
        << QString() << QString() << none << QString() << QString() << QString() << QString() << u"*"_s;
    QTest::newRow("new, empty name, folder News")
        << QString() << QString() << none << QString() << u"News"_s << QString() << u"News/"_s << u"*"_s;
}

void TestWorkplaceEditors::groupEditorSave() {
    QFETCH(QString, name);
    QFETCH(QString, shownName);
    QFETCH(QString, shownFolder);
    QFETCH(QString, typedName);
    QFETCH(QString, typedFolder);
    QFETCH(QString, urlFilter);
    QFETCH(QString, storedName);
    QFETCH(QString, storedFilter);
    // These two groups make the folder combo offer "- no folder -" and then "Archives", which the
    // test checks after the edit.
    QList<QPair<QString, QString>> groups{{u"Archives/Mac"_s, u"mac"_s}, {u"Solo"_s, u"solo"_s}};
    // Adds the row's own group only when it is not already one of the two defaults.
    if (!name.isEmpty() && name != u"Archives/Mac"_s && name != u"Solo"_s)
        groups.append({name, u"x"_s});
    WorkplaceWindow* window = Open(Store(NumberedAddresses(2), groups));
    // Points the services at this window so that the editor's folder list is built from its
    // groups.
    myScene->services.localWorkplace = window;
    QStringList folders;
    VmModalAnswer<CatEdWindow> answer([&](CatEdWindow& editor) {
        auto* combo = Field<QComboBox>(&editor, "CatMajorComboBox");
        for (int i = 0; i < combo->count(); ++i)
            folders << combo->itemText(i);
        QCOMPARE(Field<QLineEdit>(&editor, "NameField")->text(), shownName);
        QCOMPARE(combo->currentText(), shownFolder);
        QCOMPARE(Field<VmColorSwatch>(&editor, "TextColorPickerCanvas")->FillColor(), QColor(0, 0, 0));
        if (!typedName.isNull())
            Field<QLineEdit>(&editor, "NameField")->setText(typedName);
        if (!typedFolder.isNull())
            combo->setCurrentText(typedFolder);
        Field<QLineEdit>(&editor, "URLFilterField")->setText(urlFilter);
        Field<QLineEdit>(&editor, "KeyFilterField")->setText(u" tag "_s);
        // PushButton2_Action is the saving button in these tests; PushButton1_Action leaves the
        // store unchanged in groupEditorCancel.
        editor.PushButton2_Action();
    });
    VmUrlManager* store = window->GetURLManager();
    const int groupsBefore = store->GetNrOfCategories();
    // An empty name opens the editor for a new group, which then adds one category.
    window->EditCategory(name);
    QCOMPARE(folders.mid(0, 2), (QStringList{u"- no folder -"_s, u"Archives"_s}));
    // Group indices start at 1, as groupEditorCancel shows with count 1 at index 1, so the newest
    // group sits at index GetNrOfCategories().
    const VmCategoryPtr group = name.isEmpty() ? store->GetCategoryUsingIndex(store->GetNrOfCategories())
                                               : store->GetCategoryByName(storedName);
    QVERIFY(group);
    QCOMPARE(store->GetNrOfCategories(), groupsBefore + (name.isEmpty() ? 1 : 0));
    QCOMPARE(group->GetProperty(u"1"_s), storedName);
    QCOMPARE(group->GetProperty(u"2"_s), storedFilter);
    QCOMPARE(group->GetProperty(u"3"_s), u" tag "_s);
    // Save writes black "0-0-0" as the colour, even though no colour was picked.
    QCOMPARE(group->GetProperty(u"4"_s), u"0-0-0"_s);
    QVERIFY(store->IsDirty());
}

// Cancels both an edit of "Solo" and a new Smart Group. The store must keep one group, with its
// name and empty colour unchanged, and stay clean.
void TestWorkplaceEditors::groupEditorCancel() {
    WorkplaceWindow* window = Open(Store(NumberedAddresses(2), {{u"Solo"_s, u"solo"_s}}));
    myPickers->ScriptColor(QColor(1, 2, 3));
    VmModalAnswer<CatEdWindow> answer([](CatEdWindow& editor) {
        Field<QLineEdit>(&editor, "NameField")->setText(u"Other"_s);
        Q_EMIT Field<VmColorSwatch>(&editor, "TextColorPickerCanvas")->Clicked();
        editor.PushButton1_Action();
    });
    VmUrlManager* store = window->GetURLManager();
    window->EditCategory(u"Solo"_s);
    window->HandleCMAction(u"New Smart Group..."_s);
    QCOMPARE(store->GetNrOfCategories(), 1);
    QCOMPARE(store->GetCategoryUsingIndex(1)->GetProperty(u"1"_s), u"Solo"_s);
    // The colour scripted for the swatch click was never stored: property "4" stays empty.
    QVERIFY(store->GetCategoryUsingIndex(1)->GetProperty(u"4"_s).isEmpty());
    QVERIFY(!store->IsDirty());
    // A name that no group has any longer opens nothing.
    int opened = 0;
    // Counts openings; EditCategory with a name no group has must not open the editor at all.
    VmModalAnswer<CatEdWindow> answer2([&opened](CatEdWindow&) { ++opened; });
    window->EditCategory(u"Gone"_s);
    QCOMPARE(opened, 0);
}

// Selecting the folder row preselects that folder for a new group, and the typed name "Mac" is
// saved under it as "Archives/Mac".
void TestWorkplaceEditors::newGroupInFolder() {
    WorkplaceWindow* window = Open(Store(NumberedAddresses(2), {{u"Archives/Old"_s, u"x"_s}}));
    myScene->services.localWorkplace = window;
    VmModalAnswer<CatEdWindow> answer([](CatEdWindow& editor) {
        QVERIFY(Field<QLineEdit>(&editor, "NameField")->text().isEmpty());
        QCOMPARE(Field<QComboBox>(&editor, "CatMajorComboBox")->currentText(), u"Archives"_s);
        Field<QLineEdit>(&editor, "NameField")->setText(u"Mac"_s);
        editor.PushButton2_Action();
    });
    // Rows: "All URLs", the folder "Archives".
    SelectGroupRow(window, 1);
    window->HandleCMAction(u"New Smart Group..."_s);
    VmUrlManager* store = window->GetURLManager();
    QCOMPARE(store->GetCategoryUsingIndex(store->GetNrOfCategories())->GetProperty(u"1"_s),
             u"Archives/Mac"_s);

    // A group row, even one in a folder, gives no folder.
    VmModalAnswer<CatEdWindow> answer2([](CatEdWindow& editor) {
        QCOMPARE(Field<QComboBox>(&editor, "CatMajorComboBox")->currentText(), u"- no folder -"_s);
        editor.PushButton1_Action();
    });
    // The answer cancels here, so the second command only checks the preselected folder and adds
    // no group.
    SelectGroupRow(window, 0);
    window->HandleCMAction(u"New Smart Group..."_s);
}

VORL_TEST_MAIN(TestWorkplaceEditors)
#include "TestWorkplaceEditors.moc"
