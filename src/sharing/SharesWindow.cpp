/*
 * Lists the shares the sharing manager reports and opens the one the user picks. Only one window
 * exists at a time: Instance makes and shows it, and it deletes itself on close, which clears the
 * guarded pointer. On construction it registers its action delegate with the manager under three
 * notification names, asks the group for its shares, and asks for the member list every second.
 * Notifications "1" and "2" request a refresh through the update throttle, and Refresh either
 * applies the manager's last change or rebuilds the list. Event_Close undoes the registrations
 * once, whether it runs on close or on destruction.
 */
#include "sharing/SharesWindow.h"

#include "core/VmStandardEvent.h"
#include "sharing/ActionDelegate.h"
#include "sharing/VmSharingHost.h"
#include "sharing/VmSharingManager.h"
#include "ui_SharesWindow.h"
#include "widgets/VmLayoutFont.h"
#include "widgets/VmListView.h"
#include "widgets/VmUpdateThrottle.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>

namespace {

// Becomes null after the window deletes itself on close, so the next Instance makes a new one.
QPointer<SharesWindow> theSharesWindow;
const QStringList kNames = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};

// May be null when there is no sharing manager; every caller checks.
VmURLSharing* Manager() {
    return VmSharingHost::Current().GetSharingManager();
}

} // namespace

SharesWindow* SharesWindow::Instance() {
    if (!theSharesWindow) {
        theSharesWindow = new SharesWindow;
        theSharesWindow->show();
    }
    return theSharesWindow;
}

SharesWindow* SharesWindow::Existing() {
    return theSharesWindow;
}

SharesWindow::SharesWindow()
    : QWidget(nullptr, Qt::Tool | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                           Qt::WindowCloseButtonHint)
    , myUi(std::make_unique<Ui::SharesWindow>())
    , myPureActionDelegate(new PureActionDelegate(this))
    , myTimer1(this) {
    myUi->setupUi(this);
    myRefresh = new VmUpdateThrottle(this, [this] { Refresh(); });
    setAttribute(Qt::WA_DeleteOnClose);
    VmUseLayoutFont(this);
    // A window built directly also becomes the one Instance and Existing return, unless another
    // one already exists.
    if (!theSharesWindow)
        theSharesWindow = this;
    myPureActionDelegate->setObjectName(QStringLiteral("MyPureActionDelegate"));
    myTimer1.setObjectName(QStringLiteral("Timer1"));
    // The whole entry, share name included, stands in the first column, so that column takes the width the
    // "Name" column, which stays empty, does not need for its heading; an entry still too wide shows whole
    // in its tool tip.
    QHeaderView* header = myUi->MembersListBox->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::Fixed);
    header->resizeSection(1, header->sectionSizeHint(1));
    VmTipCutCells(myUi->MembersListBox);
    connect(myPureActionDelegate, &PureActionDelegate::ForwardAction, this, &SharesWindow::HandleAction);
    connect(myUi->MembersListBox, &QTreeWidget::itemDoubleClicked, this, &SharesWindow::OpenSelectedShare);
    myTimer1.setInterval(1000);
    connect(&myTimer1, &QTimer::timeout, this, [] {
        if (VmURLSharing* manager = Manager())
            manager->UpdateMemberList();
    });

    if (VmURLSharing* manager = Manager()) {
        for (const QString& name : kNames)
            manager->AddForwarder(name, myPureActionDelegate);
        manager->SendControlMessage(VmSharingManager::kControl_ShareQuery, QString());
    }
    // Fills the list once at start, as a notification "1" would.
    HandleAction(QStringLiteral("1"));
    myTimer1.start();
}

SharesWindow::~SharesWindow() {
    Event_Close();
}

void SharesWindow::UpdateMemberList(const QStringList& entries) {
    QTreeWidget* list = myUi->MembersListBox;
    // A full rebuild replaces every row, each with an empty second column.
    list->clear();
    QList<QTreeWidgetItem*> rows;
    rows.reserve(entries.size());
    for (const QString& entry : entries)
        rows.append(new QTreeWidgetItem(QStringList{entry, QString()}));
    list->addTopLevelItems(rows);
}

void SharesWindow::HandleAction(const QString& name) {
    if (name == QLatin1String("1") || name == QLatin1String("2"))
        myRefresh->Request();
}

void SharesWindow::Refresh() {
    VmURLSharing* manager = Manager();
    if (!manager) {
        UpdateMemberList({});
        return;
    }
    // Nothing has changed since the last fill, so a repeated request costs nothing.
    if (myRevision == manager->SharesRevision())
        return;
    // One change touches its rows only; after a flood of them, held back, the list is filled anew.
    const VmSharingManager::ShareChange& change = manager->LastShareChange();
    QTreeWidget* list = myUi->MembersListBox;
    // Rows are patched only when the window is exactly one revision behind and the last change
    // starts from its revision. Example: window at 4, manager at 5 with a change from 4 gives a
    // patch; manager at 6 gives a rebuild.
    if (change.from == myRevision && myRevision + 1 == manager->SharesRevision()) {
        // Removals are taken in the order the change lists them, and each removal shifts the rows
        // after it up by one.
        for (const int row : change.removed)
            delete list->takeTopLevelItem(row);
        for (const QString& entry : change.appended)
            list->addTopLevelItem(new QTreeWidgetItem(QStringList{entry, QString()}));
    } else {
        UpdateMemberList(manager->GetSharingList());
    }
    // Recorded on either path, so the next Refresh compares against what the list now shows.
    myRevision = manager->SharesRevision();
}

void SharesWindow::OpenSelectedShare() {
    const QList<QTreeWidgetItem*> selected = myUi->MembersListBox->selectedItems();
    if (selected.isEmpty())
        return;
    const QString entry = selected.first()->text(0);
    // The address is the entry up to its first '/', or the whole entry when it has none:
    // "host/Music" opens "host".
    const QString address = entry.left(entry.indexOf(u'/') < 0 ? entry.size() : entry.indexOf(u'/'));
    // The collection window is opened first; then the manager connects to the same address.
    VmSharingHost::Current().OpenRemoteCollection(address);
    if (VmURLSharing* manager = Manager())
        manager->ClientConnectTo(address);
}

void SharesWindow::keyPressEvent(QKeyEvent* event) {
    // Keys the standard handler does not take go to the base widget.
    if (!VmStandardEvent::HandleStandardEvent(this, event))
        QWidget::keyPressEvent(event);
}

void SharesWindow::closeEvent(QCloseEvent* event) {
    Event_Close();
    QWidget::closeEvent(event);
}

void SharesWindow::Event_Close() {
    // Both closing and destruction call this; the flag makes sure the timer stops and the
    // forwarders are removed only once.
    if (myClosed)
        return;
    myClosed = true;
    myTimer1.stop();
    if (VmURLSharing* manager = Manager()) {
        for (const QString& name : kNames)
            manager->RemoveForwarder(name, myPureActionDelegate);
    }
}
