#include "app/VmInterimWorkplace.h"

#include "app/App.h"
#include "core/VmTools.h"
#include "model/VmUrlManager.h"
#include "widgets/MenuBar1.h"

#include <QCloseEvent>
#include <QListWidget>

VmInterimWorkplace::VmInterimWorkplace(const QString& peerName) {
    // myURLManager is still null here, so SaveIfDirty answers false and the store is always
    // installed.
    InitWorkplace(nullptr, peerName, false);
    setObjectName(QStringLiteral("WorkplaceWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Collection"));
    setMenuBar(MenuBar1::Instance()->CreateMenuBar(this));
    myURLListBox = new QListWidget(this);
    myURLListBox->setObjectName(QStringLiteral("URLListBox"));
    myURLListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    myURLListBox->setUniformItemSizes(true);
    setCentralWidget(myURLListBox);
    // Any change of selection can change which menu items apply, so the menus are scheduled for an
    // update.
    connect(myURLListBox, &QListWidget::itemSelectionChanged, this, [] {
        if (App* app = App::Instance()) {
            app->ScheduleMenuUpdate();
        }
    });
    resize(480, 360);
}

VmInterimWorkplace::~VmInterimWorkplace() = default;

bool VmInterimWorkplace::InitWorkplace(std::unique_ptr<VmUrlManager> store, const QString& peerName,
                                       bool withDefaultContent) {
    // A true answer from SaveIfDirty means the user stopped, so the current store stays.
    if (SaveIfDirty()) {
        return false;
    }
    // Without a given store a fresh one is made, with default content only when asked.
    myURLManager = store ? std::move(store) : std::make_unique<VmUrlManager>(withDefaultContent);
    myIsLocalWorkplace = peerName.isEmpty();
    myRemoteSiteName = peerName;
    // Only a peer's store is re-initialised; a local one keeps what it was built with.
    if (!myIsLocalWorkplace) {
        myURLManager->ReInitClass();
    }
    return true;
}

bool VmInterimWorkplace::SaveIfDirty() {
    // Only a local store with unsaved changes asks anything; remote or clean stores go on at once.
    if (!myIsLocalWorkplace || !myURLManager || !myURLManager->IsDirty()) {
        return false;
    }
    App* app = App::Instance();
    const std::optional<QFileInfo> document = app ? app->GetOpenFI() : std::nullopt;
    const int answer = VmAskToSaveChanges(document);
    // Answer 1 saves through the app and goes on; 2 answers true, which stops the caller; any
    // other answer goes on without saving.
    if (answer == 1) {
        if (app) {
            app->DoSaveFile();
        }
        return false;
    }
    return answer == 2;
}

bool VmInterimWorkplace::IsURLSelected() const {
    return myURLListBox && !myURLListBox->selectedItems().isEmpty();
}

void VmInterimWorkplace::HandleCMAction(const QString& action) {
    myHandledActions.append(action);
}

void VmInterimWorkplace::UpdateAllViews() {
    const App* app = App::Instance();
    // While the program is quitting the list is left alone.
    if (app && app->IsAboutToQuit()) {
        return;
    }
    // The list is rebuilt from scratch on each call, so any selection is lost.
    myURLListBox->clear();
    if (myURLManager) {
        QStringList addresses;
        addresses.reserve(myURLManager->URLs().size());
        for (const VmURLPtr& url : myURLManager->URLs()) {
            addresses.append(url->GetProperty(QStringLiteral("1")));
        }
        myURLListBox->addItems(addresses);
    }
    UpdateTitle();
}

void VmInterimWorkplace::UpdateTitle() {
    const QString base =
        myIsLocalWorkplace ? QStringLiteral("Collection") : QStringLiteral("Remote collection");
    const int rows = myURLListBox->count();
    // Example: 3 rows give "Collection : 3 : URLs in Smart Group"; no rows give " Collection :
    // Smart Group Empty", with a leading blank.
    QString title = rows != 0 ? QString(base + QStringLiteral(" : ") + QString::number(rows) +
                                        QStringLiteral(" : URLs in Smart Group"))
                              : QString(u' ' + base + QStringLiteral(" : Smart Group Empty"));
    if (myIsLocalWorkplace) {
        const App* app = App::Instance();
        const std::optional<QFileInfo> document = app ? app->GetOpenFI() : std::nullopt;
        const QString mark =
            myURLManager && myURLManager->IsDirty() ? QStringLiteral(" / unsaved") : QString();
        // A local window appends "  [ a.vorl / unsaved ]" when the open document is dirty; with no
        // open document it appends "  [ unsaved ]" whatever its state.
        title += document ? QStringLiteral("  [ ") + document->fileName() + mark + QStringLiteral(" ]")
                          : QStringLiteral("  [ unsaved ]");
    } else {
        // A remote window names the peer instead: "Remote collection : 2 : URLs in Smart Group @
        // peer".
        title += QStringLiteral(" @ ") + myRemoteSiteName;
    }
    setWindowTitle(title);
}

void VmInterimWorkplace::Event_Open() {
    if (myIsLocalWorkplace) {
        VmTools::SetWindowPositionBasedOnPostfix(this, QStringLiteral("WORKP"));
    }
    myOpened = true;
    UpdateAllViews();
}

void VmInterimWorkplace::closeEvent(QCloseEvent* event) {
    if (!MayClose()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void VmInterimWorkplace::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // Positions are stored only after Event_Open, so moves made while the window is being set up
    // do not overwrite the stored position; remote windows never store one.
    if (myOpened && myIsLocalWorkplace) {
        VmTools::SaveWindowPositionBasedOnPostfix(this, QStringLiteral("WORKP"));
    }
}
