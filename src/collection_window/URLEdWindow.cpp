/*
 * The URL editor form. StartEdit loads the fields from a clone of the URL and remembers the
 * original. Save writes the fields back to the original and sets the close action to 1; Cancel
 * only hides the window. VmAnchors keeps the controls placed as the window is resized.
 */
#include "collection_window/URLEdWindow.h"

#include "core/VmSharedWindow.h"
#include "core/VmStandardEvent.h"
#include "model/VmURL.h"
#include "widgets/VmAnchors.h"
#include "widgets/VmFileDialogs.h"
#include "widgets/VmLayoutFont.h"

#include "ui_URLEdWindow.h"

using namespace Qt::Literals::StringLiterals;

URLEdWindow::URLEdWindow()
    : myUi(std::make_unique<Ui::URLEdWindow>())
    , myAnchors(std::make_unique<VmAnchors>(QSize(508, 392))) {
    myUi->setupUi(this);
    VmUseLayoutFont(this);
    using A = VmAnchors;
    myAnchors->Tie(myUi->StaticText4, A::Left | A::Top | A::Right);
    myAnchors->Tie(myUi->TitleField, A::Left | A::Top | A::Right);
    myAnchors->Tie(myUi->URLField, A::Left | A::Top | A::Right);
    // The keywords field is tied on all four sides, so it takes up any extra height; the
    // related-to field below it moves down with the bottom edge.
    myAnchors->Tie(myUi->KeywordsField, A::Left | A::Top | A::Right | A::Bottom);
    myAnchors->Tie(myUi->RelatedToField, A::Left | A::Right | A::Bottom);
    // The captions keep to their fields' left edges and the flag to the lower right, so an enlarged editor
    // hides none of them behind a field.
    for (QWidget* caption : {myUi->StaticText2, myUi->StaticText1, myUi->StaticText3})
        myAnchors->Tie(caption, A::Left | A::Top);
    for (QWidget* control :
         {static_cast<QWidget*>(myUi->StaticText5), static_cast<QWidget*>(myUi->StaticText8),
          static_cast<QWidget*>(myUi->TextColorPickerCanvas)})
        myAnchors->Tie(control, A::Left | A::Bottom);
    for (QWidget* control :
         {static_cast<QWidget*>(myUi->StaticText9), static_cast<QWidget*>(myUi->QuickJumpCheckBox),
          static_cast<QWidget*>(myUi->PushButton1), static_cast<QWidget*>(myUi->PushButton2)})
        myAnchors->Tie(control, A::Right | A::Bottom);

    for (QWidget* field :
         {static_cast<QWidget*>(myUi->TitleField), static_cast<QWidget*>(myUi->URLField),
          static_cast<QWidget*>(myUi->RelatedToField), static_cast<QWidget*>(myUi->KeywordsField)})
        VmStandardEvent::Attach(field);
    connect(myUi->PushButton1, &QPushButton::clicked, this, &URLEdWindow::SaveValues);
    connect(myUi->PushButton2, &QPushButton::clicked, this, &URLEdWindow::CancelEdit);
    connect(myUi->TextColorPickerCanvas, &VmColorSwatch::Clicked, this,
            &URLEdWindow::TextColorPickerCanvas_MouseDown);
}

URLEdWindow::~URLEdWindow() = default;

URLEdWindow* URLEdWindow::Instance() {
    return VmSharedWindow<URLEdWindow>([] { return new URLEdWindow; });
}

void URLEdWindow::StartEdit(VmURL& url) {
    // Only a pointer to the caller's URL is kept, so that URL must stay alive until the edit ends;
    // the clone just fills the fields.
    myOriginalURL = &url;
    myURL = url.Clone();
    myUi->URLField->setText(myURL->GetProperty(u"1"_s));
    myUi->TitleField->setText(myURL->GetProperty(u"3"_s));
    myUi->KeywordsField->setPlainText(myURL->GetProperty(u"4"_s));
    myUi->RelatedToField->setText(myURL->GetProperty(u"2"_s));
    myUi->QuickJumpCheckBox->setChecked(myURL->GetBooleanProperty(u"7"_s));
    myUi->TextColorPickerCanvas->SetFillColor(myURL->GetColorProperty(u"6"_s));
    // -1 stays the result unless Save is pressed.
    myCloseAction = -1;
}

void URLEdWindow::ShowModal() {
    // This uses RunModal, not the VmRunModal call that the Smart Group editor uses.
    RunModal(*this, nullptr);
}

void URLEdWindow::SaveValues() {
    // The fields are written only when StartEdit supplied an original; the clone is never written
    // back.
    if (myOriginalURL) {
        myOriginalURL->SetProperty(u"1"_s, myUi->URLField->text());
        myOriginalURL->SetProperty(u"3"_s, myUi->TitleField->text());
        myOriginalURL->SetProperty(u"4"_s, myUi->KeywordsField->toPlainText());
        myOriginalURL->SetProperty(u"2"_s, myUi->RelatedToField->text());
        myOriginalURL->SetColorProperty(u"6"_s, myUi->TextColorPickerCanvas->FillColor());
        myOriginalURL->SetBooleanProperty(u"7"_s, myUi->QuickJumpCheckBox->isChecked());
    }
    myCloseAction = 1;
    hide();
}

void URLEdWindow::CancelEdit() {
    hide();
    // Cancel leaves -1, the value StartEdit set, so only 1 marks a saved edit.
    myCloseAction = -1;
}

void URLEdWindow::TextColorPickerCanvas_MouseDown() {
    const std::optional<QColor> colour = VmFileDialogs::Current().Color(
        this, myUi->TextColorPickerCanvas->FillColor(), QStringLiteral("Textcolor"));
    // The chosen colour reaches the URL only if Save follows.
    if (colour)
        myUi->TextColorPickerCanvas->SetFillColor(*colour);
}

void URLEdWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The base class handles the event first; the anchors then place the tied controls for the new
    // size.
    myAnchors->Resize(size());
}
