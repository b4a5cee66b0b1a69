#include "collection_window/SearchTypeChooser.h"

#include "core/VmSharedWindow.h"
#include "widgets/VmLayoutFont.h"

#include "ui_SearchTypeChooser.h"

namespace {
SearchTypeChooser::Script& TheScript() {
    static SearchTypeChooser::Script script;
    return script;
}
} // namespace

SearchTypeChooser::SearchTypeChooser()
    : myUi(std::make_unique<Ui::SearchTypeChooser>()) {
    myUi->setupUi(this);
    VmUseLayoutFont(this);
    setAttribute(Qt::WA_DeleteOnClose);
    for (int index = 0; index < 3; ++index) {
        QToolButton* button = Button(index);
        // One control array: the same name, told apart by the index.
        button->setObjectName(QStringLiteral("SearchTypeBevel"));
        button->setProperty("index", index);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, [this, index] { SearchTypeBevel_Action(index); });
    }
}

SearchTypeChooser::~SearchTypeChooser() = default;

SearchTypeChooser* SearchTypeChooser::Instance() {
    return VmSharedWindow<SearchTypeChooser>([] { return new SearchTypeChooser; });
}

QToolButton* SearchTypeChooser::Button(int index) const {
    switch (index) {
    case 0:
        return myUi->SearchTypeBevel0;
    case 1:
        return myUi->SearchTypeBevel1;
    case 2:
        return myUi->SearchTypeBevel2;
    default:
        return nullptr;
    }
}

void SearchTypeChooser::SetRadioTextField(int index, const QString& caption) {
    if (QToolButton* button = Button(index))
        button->setText(caption);
}

void SearchTypeChooser::SetDeafultRadio(int index) {
    for (int i = 0; i < 3; ++i)
        Button(i)->setChecked(i == index);
}

void SearchTypeChooser::SearchTypeBevel_Action(int index) {
    mySelection = index;
    // A click on the pressed button leaves it pressed, as any choice does until the sheet goes.
    SetDeafultRadio(index);
    hide();
}

void SearchTypeChooser::ShowModalWithin(QWidget* window) {
    if (TheScript()) {
        TheScript()(*this);
        return;
    }
    if (window)
        setParent(window, Qt::Sheet);
    setWindowModality(Qt::WindowModal);
    // A sheet has to wait for the user's choice: the one place here that runs a modal loop.
    exec();
}

void SearchTypeChooser::SetScript(Script script) {
    TheScript() = std::move(script);
}
