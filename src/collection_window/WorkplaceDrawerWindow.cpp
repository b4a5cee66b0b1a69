/*
 * Builds the details drawer from its form, marks it as a drawer in the window registry and lets
 * its title follow its owner's. The drawer is anchored so its fields stretch with it. It starts
 * empty and shows a URL only when its collection window calls ShowURL. Edit hands the request back
 * to the owning window.
 */
#include "collection_window/WorkplaceDrawerWindow.h"

#include "collection_window/WorkplaceWindow.h"
#include "core/VmOwnerTitle.h"
#include "model/VmURL.h"
#include "platform/VmWindowRegistry.h"
#include "widgets/VmAnchors.h"
#include "widgets/VmLayoutFont.h"

#include "ui_WorkplaceDrawerWindow.h"

WorkplaceDrawerWindow::WorkplaceDrawerWindow(QWidget* owner)
    : QWidget(owner, Qt::Tool)
    , myUi(std::make_unique<Ui::WorkplaceDrawerWindow>())
    , myAnchors(std::make_unique<VmAnchors>(QSize(282, 360))) {
    myUi->setupUi(this);
    VmUseLayoutFont(this);
    // Closing deletes the drawer, which is why the owner drops its pointer as it closes it.
    setAttribute(Qt::WA_DeleteOnClose);
    VmWindowRegistry::SetKind(this, VmWindowKind::Drawer);
    VmOwnerTitle::Follow(this, QStringLiteral("Details"));
    const int leftTopRight = VmAnchors::Left | VmAnchors::Top | VmAnchors::Right;
    // The text fields keep their left, top and right distances, so they widen with the drawer;
    // Edit keeps only top and right, so it moves along the right edge.
    for (QWidget* field :
         {static_cast<QWidget*>(myUi->TitleField), static_cast<QWidget*>(myUi->URLField),
          static_cast<QWidget*>(myUi->RelatedToField), static_cast<QWidget*>(myUi->KeywordsField),
          static_cast<QWidget*>(myUi->LastDownloadField)})
        myAnchors->Tie(field, leftTopRight);
    myAnchors->Tie(myUi->EditButton, VmAnchors::Top | VmAnchors::Right);
    connect(myUi->EditButton, &QToolButton::clicked, this, &WorkplaceDrawerWindow::EditButton_Action);
    ShowURL(nullptr);
}

WorkplaceDrawerWindow::~WorkplaceDrawerWindow() = default;

void WorkplaceDrawerWindow::ShowURL(const VmURL* url) {
    // With no URL every field gets "-"; otherwise each field shows the property stored under its
    // key.
    const auto text = [url](const char* key) {
        return url ? url->GetProperty(QString::fromLatin1(key)) : QStringLiteral("-");
    };
    myUi->URLField->setText(text("1"));
    myUi->TitleField->setText(text("3"));
    myUi->KeywordsField->setText(text("4"));
    myUi->RelatedToField->setText(text("2"));
    myUi->LastDownloadField->setText(text("5"));
    myUi->EditButton->setEnabled(url != nullptr);
}

void WorkplaceDrawerWindow::EditButton_Action() {
    // The URL the drawer shows is its own window's selection, so that window edits it.
    if (auto* owner = qobject_cast<WorkplaceWindow*>(parentWidget()))
        owner->HandleCMAction(QStringLiteral("URL Properties..."));
}

void WorkplaceDrawerWindow::resizeEvent(QResizeEvent* event) {
    // The base handling runs first; the anchors then place the controls for the new size.
    QWidget::resizeEvent(event);
    myAnchors->Resize(size());
}
