/*
 * The Smart Group editor form. It fills its folder combo from the local collection, splits a
 * stored "folder/name" into that combo and the name field, and marks its close action 1 on Save
 * and 2 on Cancel. Save also strips slashes from both parts. The getters read the fields back
 * afterwards.
 */
#include "collection_window/CatEdWindow.h"

#include "collection_window/VmCategoryListModel.h"
#include "collection_window/VmWorkplaceServices.h"
#include "collection_window/WorkplaceWindow.h"
#include "core/VmSharedWindow.h"
#include "core/VmStandardEvent.h"
#include "widgets/VmFileDialogs.h"
#include "widgets/VmLayoutFont.h"

#include "ui_CatEdWindow.h"
#include "widgets/VmModal.h"

using namespace Qt::Literals::StringLiterals;

namespace {
// The combo's first entry; GetFolderNameString turns it into an empty folder, comparing without
// regard to case.
const QString kCatEdWindowNoFolder = u"- no folder -"_s;

// Trims the text and removes every '/', since a slash separates folder from name in the stored
// name: " a/b " becomes "ab".
QString WithoutSlashes(const QString& text) {
    QString cleaned = text.trimmed();
    cleaned.remove(u'/');
    return cleaned;
}
} // namespace

CatEdWindow::CatEdWindow()
    : myUi(std::make_unique<Ui::CatEdWindow>()) {
    myUi->setupUi(this);
    VmUseLayoutFont(this);
    for (QWidget* field : {myUi->NameField, myUi->URLFilterField, myUi->KeyFilterField})
        VmStandardEvent::Attach(field);
    connect(myUi->PushButton1, &QPushButton::clicked, this, &CatEdWindow::PushButton1_Action);
    connect(myUi->PushButton2, &QPushButton::clicked, this, &CatEdWindow::PushButton2_Action);
    connect(myUi->TextColorPickerCanvas, &VmColorSwatch::Clicked, this,
            &CatEdWindow::TextColorPickerCanvas_MouseDown);
    // The folder list is ready before any SetCombinedName looks for a match in it.
    FillCatergoryMajorCombo();
}

CatEdWindow::~CatEdWindow() = default;

CatEdWindow* CatEdWindow::Instance() {
    return VmSharedWindow<CatEdWindow>([] { return new CatEdWindow; });
}

void CatEdWindow::FillCatergoryMajorCombo() {
    QComboBox* combo = myUi->CatMajorComboBox;
    combo->clear();
    // Index 0 is always the no-folder entry, with the local collection's folders after it; with no
    // local window there is only that entry.
    combo->addItem(kCatEdWindowNoFolder);
    if (WorkplaceWindow* local = VmWorkplaceServices::Current().LocalWorkplace()) {
        if (const VmUrlManager* store = local->GetURLManager())
            combo->addItems(store->GetCategoriesFolderNames());
    }
    combo->setCurrentIndex(0);
}

void CatEdWindow::SetCombinedName(const QString& name) {
    // A name with no slash has no folder; the combo stays on whatever it shows, which is index 0
    // right after a fill.
    if (!name.contains(u'/')) {
        myUi->NameField->setText(name);
        return;
    }
    myUi->NameField->setText(VmCategoryListModel::SecondField(name));
    const QString folder = VmCategoryListModel::FirstField(name);
    QComboBox* combo = myUi->CatMajorComboBox;
    int match = -1;
    // The match ignores case, and with duplicates the last matching entry wins.
    for (int item = 0; item < combo->count(); ++item) {
        if (combo->itemText(item).compare(folder, Qt::CaseInsensitive) == 0)
            match = item;
    }
    // A folder the local collection does not have (a peer's group, say) is offered all the same, so saving
    // the group unchanged keeps its folder.
    if (match < 0) {
        combo->addItem(folder);
        match = combo->count() - 1;
    }
    combo->setCurrentIndex(match);
}

void CatEdWindow::SetURLFilter(const QString& filter) {
    myUi->URLFilterField->setText(filter);
}

void CatEdWindow::SetKeywordFilder(const QString& filter) {
    myUi->KeyFilterField->setText(filter);
}

void CatEdWindow::SetColor(const QColor& colour) {
    myUi->TextColorPickerCanvas->SetFillColor(colour);
}

void CatEdWindow::ShowModal() {
    VmRunModal(*this, nullptr);
}

QString CatEdWindow::GetMinorNameString() const {
    return myUi->NameField->text();
}

QString CatEdWindow::GetFolderNameString() const {
    const QString folder = myUi->CatMajorComboBox->currentText();
    // A folder shown as "- NO FOLDER -" in any case also counts as none.
    return folder.compare(kCatEdWindowNoFolder, Qt::CaseInsensitive) == 0 ? QString() : folder;
}

QString CatEdWindow::GetURLFilterString() const {
    return myUi->URLFilterField->text();
}

QString CatEdWindow::GetKeywordString() const {
    return myUi->KeyFilterField->text();
}

QColor CatEdWindow::GetTextColor() const {
    return myUi->TextColorPickerCanvas->FillColor();
}

void CatEdWindow::PushButton1_Action() {
    // Cancel records 2 and only hides the editor; the caller reads the close action and deletes
    // it.
    myCloseAction = 2;
    hide();
}

void CatEdWindow::PushButton2_Action() {
    // Slashes are removed from both parts so that rejoining them as "folder/name" gives exactly
    // one separator.
    myUi->NameField->setText(WithoutSlashes(myUi->NameField->text()));
    myUi->CatMajorComboBox->setCurrentText(WithoutSlashes(myUi->CatMajorComboBox->currentText()));
    myCloseAction = 1;
    hide();
}

void CatEdWindow::TextColorPickerCanvas_MouseDown() {
    // The swatch changes only when the colour dialog answers a colour; a cancelled dialog leaves
    // it as it was.
    const std::optional<QColor> colour =
        VmFileDialogs::Current().Color(this, GetTextColor(), QStringLiteral("Textcolor"));
    if (colour)
        SetColor(*colour);
}
