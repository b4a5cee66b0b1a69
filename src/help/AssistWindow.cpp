/*
 * Runs the five-page start-up assistant in a tool window. Page texts are not held here: PageTexts
 * picks the hidden holder window for a page number and copies its title and body into the
 * assistant's two labels. myStep is the page shown. Next raises it up to 5, where the button
 * becomes Close and a further press closes the window, and Previous lowers it to 1 and relabels
 * the button Next. The check box writes its state to the preferences under the show-assistant key
 * each time it toggles.
 */
#include "help/AssistWindow.h"

#include "core/VmStandardEvent.h"
#include "help/Assist1Window.h"
#include "help/Assist2Window.h"
#include "help/Assist3Window.h"
#include "help/Assist4Window.h"
#include "help/Assist5Window.h"
#include "help/VmHelpHost.h"
#include "model/VmPreferences.h"
#include "ui_AssistWindow.h"

#include <QKeyEvent>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// Guarded pointer, cleared when the window is deleted on close, so Instance then builds a new
// window that starts on page 1.
QPointer<AssistWindow> theAssistant;

const QString kShowAssistantKey = u"Tovrin_ShowAssistant"_s;

// Instance creates the holder on first use, and hide keeps it from ever appearing before both
// texts are copied out.
template <typename Holder> std::pair<QString, QString> TextsOf() {
    Holder* holder = Holder::Instance();
    holder->hide();
    return {holder->Title(), holder->Body()};
}

std::pair<QString, QString> PageTexts(int page) {
    switch (page) {
    case 1:
        return TextsOf<Assist1Window>();
    case 2:
        return TextsOf<Assist2Window>();
    case 3:
        return TextsOf<Assist3Window>();
    case 4:
        return TextsOf<Assist4Window>();
    // Any number other than 1 to 4, including 0 or 6, falls to page 5.
    default:
        return TextsOf<Assist5Window>();
    }
}

} // namespace

AssistWindow* AssistWindow::Instance() {
    if (!theAssistant) {
        theAssistant = new AssistWindow;
    }
    return theAssistant;
}

AssistWindow::AssistWindow()
    : myUi(std::make_unique<Ui::AssistWindow>()) {
    myUi->setupUi(this);
    setWindowFlag(Qt::Tool);
    setAttribute(Qt::WA_DeleteOnClose);
    // Covers windows built directly rather than through Instance, and an existing window keeps the
    // slot.
    if (!theAssistant) {
        theAssistant = this;
    }
    // The layout's sizes are pixels of a 72-dpi screen.
    QFont body = font();
    body.setPixelSize(12);
    setFont(body);
    QFont title = body;
    title.setPixelSize(18);
    myUi->StaticText1->setFont(title);
    VmStandardEvent::Attach(this);

    VmPreferences* preferences = VmHelpHost::Current().GetPreferences();
    // With no preferences store the box starts unchecked; otherwise it shows the stored value.
    myUi->CheckBox1->setChecked(preferences && preferences->GetProperty(kShowAssistantKey).ToBoolean());
    connect(myUi->CheckBox1, &QCheckBox::toggled, this, [](bool checked) {
        // The store is looked up again on each toggle rather than captured here; with no store the
        // change is dropped.
        if (VmPreferences* store = VmHelpHost::Current().GetPreferences()) {
            store->SetProperty(kShowAssistantKey, VmValue(checked));
        }
    });
    connect(myUi->BevelButton1, &QPushButton::clicked, this, &AssistWindow::BevelButton1_Action);
    connect(myUi->BevelButton2, &QPushButton::clicked, this, &AssistWindow::BevelButton2_Action);
    myStep = 1;
    ShowPage(1);
}

AssistWindow::~AssistWindow() = default;

void AssistWindow::ShowPage(int page) {
    const auto [title, body] = PageTexts(page);
    myUi->StaticText1->setText(title);
    myUi->StaticText2->setText(body);
}

void AssistWindow::BevelButton1_Action() {
    // Both buttons are enabled first, so Previous comes back on once the tour leaves page 1.
    myUi->BevelButton1->setEnabled(true);
    myUi->BevelButton2->setEnabled(true);
    // On the last page the button finishes the tour.
    if (myStep == 5) {
        close();
        return;
    }
    // With 5 handled above, this only stops steps outside the page range.
    if (myStep < 1 || myStep > 4) {
        return;
    }
    ++myStep;
    ShowPage(myStep);
    // Example: Next on page 4 sets myStep to 5, shows page 5 and relabels the button Close; the
    // next press closes the window.
    if (myStep == 5) {
        myUi->BevelButton1->setText(QStringLiteral("Close"));
    }
}

void AssistWindow::BevelButton2_Action() {
    myUi->BevelButton2->setEnabled(true);
    myUi->BevelButton1->setEnabled(true);
    // Page 1 has nowhere to go back to, and steps outside 1 to 5 do nothing.
    if (myStep < 2 || myStep > 5) {
        return;
    }
    --myStep;
    ShowPage(myStep);
    // Any step back leaves page 5, so Close reverts to Next.
    myUi->BevelButton1->setText(QStringLiteral("Next"));
    if (myStep == 1) {
        // Disabled only on page 1; Next enables it again.
        myUi->BevelButton2->setEnabled(false);
    }
}

void AssistWindow::keyPressEvent(QKeyEvent* event) {
    // Escape closes the assistant as it closes any small window that only tells something; Ctrl+W is the
    // standard close key the window's filter already handles.
    if (VmStandardEvent::GetKeyCmd(VmStandardEvent::KeyText(event), event->modifiers()) ==
        VmStandardEvent::kEscape) {
        close();
        return;
    }
    // Every other key goes on to the base handler.
    QWidget::keyPressEvent(event);
}
