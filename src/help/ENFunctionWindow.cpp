/*
 * Shows the functional overview window. The tab panel and its five text fields are tied to all
 * four edges through VmAnchors, set up for a 509 by 513 layout, and resizeEvent hands each new
 * size to the anchors. Switching tabs shows only the field that belongs to the chosen tab and
 * hides the other four.
 */
#include "help/ENFunctionWindow.h"

#include "ui_ENFunctionWindow.h"
#include "widgets/VmAnchors.h"

#include <QPointer>

namespace {

QPointer<ENFunctionWindow> theOverview;

} // namespace

ENFunctionWindow* ENFunctionWindow::Instance() {
    if (!theOverview) {
        theOverview = new ENFunctionWindow;
    }
    return theOverview;
}

ENFunctionWindow::ENFunctionWindow()
    : myUi(std::make_unique<Ui::ENFunctionWindow>())
    , myAnchors(std::make_unique<VmAnchors>(QSize(509, 513))) {
    myUi->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    if (!theOverview) {
        theOverview = this;
    }
    QFont font = this->font();
    font.setPixelSize(12);
    setFont(font);
    using A = VmAnchors;
    myAnchors->Tie(myUi->TabPanel1, A::Left | A::Top | A::Right | A::Bottom);
    for (QWidget* field :
         {myUi->EditField1, myUi->EditField2, myUi->EditField3, myUi->EditField4, myUi->EditField5}) {
        myAnchors->Tie(field, A::Left | A::Top | A::Right | A::Bottom);
        // Raised above the tab panel so the panel does not cover them.
        field->raise();
    }
    connect(myUi->TabPanel1, &QTabWidget::currentChanged, this, &ENFunctionWindow::ShowTab);
    myUi->TabPanel1->setCurrentIndex(0);
    ShowTab(0);
}

ENFunctionWindow::~ENFunctionWindow() = default;

void ENFunctionWindow::ShowTab(int index) {
    // The fields in the order of the tabs "General", "Hotkey", "Safari", "WebDisk", "Internet".
    QWidget* const fields[] = {myUi->EditField2, myUi->EditField3, myUi->EditField1, myUi->EditField4,
                               myUi->EditField5};
    for (int i = 0; i < 5; ++i) {
        // An index outside 0 to 4, such as -1 when no tab is current, hides every field.
        fields[i]->setVisible(i == index);
    }
}

void ENFunctionWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    myAnchors->Resize(size());
}
