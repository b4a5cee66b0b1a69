#include "netdisk/VmNetDiskWindow.h"

#include "core/VmSettingsAccess.h"
#include "core/VmStandardEvent.h"
#include "core/VmTools.h"
#include "platform/VmDialogService.h"
#include "widgets/VmListView.h"

#include <QAbstractListModel>
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>

namespace {

// A preference as text; none when the store or the value is missing.
std::optional<QString> Preference(const char* key) {
    VmSettingsAccess& store = VmSettingsAccess::Current();
    if (!store.HasStore()) {
        return std::nullopt;
    }
    const QString value = store.GetText(QString::fromLatin1(key));
    if (value == QStringLiteral("- not found - ")) {
        return std::nullopt;
    }
    return value;
}

QString DataSize(qint64 bytes) {
    return QLocale::system().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

} // namespace

// The names of the folder's entries, one row each, read only. A listing replaces them whole, in one step
// whatever its length, where a list of items would make and lay out an item for each of a few hundred
// thousand names.
class VmNetDiskWindow::Names : public QAbstractListModel {
public:
    Names(const QString& title, QObject* parent)
        : QAbstractListModel(parent)
        , myTitle(title) {}

    void Set(const QStringList& names) {
        beginResetModel();
        myNames = names;
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : int(myNames.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= myNames.size() || role != Qt::DisplayRole) {
            return QVariant();
        }
        return myNames[index.row()];
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            return myTitle;
        }
        return QVariant();
    }

private:
    QString myTitle;
    QStringList myNames;
};

QList<VmNetDiskWindow*>& VmNetDiskWindow::Windows() {
    static QList<VmNetDiskWindow*> windows;
    return windows;
}

bool VmNetDiskWindow::IsAnyOperationRunning() {
    const QList<VmNetDiskWindow*>& windows = Windows();
    return std::any_of(windows.cbegin(), windows.cend(),
                       [](const VmNetDiskWindow* window) { return window->myOperationRunning; });
}

void VmNetDiskWindow::ApplyButtonRulesEverywhere() {
    for (VmNetDiskWindow* window : Windows()) {
        window->ApplyButtonRules();
    }
}

QString VmNetDiskWindow::StopSavingText() {
    return QStringLiteral("Vorl is still saving your collection to the network disk.");
}

QString VmNetDiskWindow::WaitingForServerText() {
    return QStringLiteral("Waiting for the server...");
}

VmNetDiskWindow::VmNetDiskWindow(const QString& postfix, QSize designSize)
    : QWidget(nullptr, Qt::Window)
    , myPostfix(postfix)
    , myAnchors(designSize) {
    setAttribute(Qt::WA_DeleteOnClose);
    Windows().append(this);
    connect(&myIDisk, &VmWebDAV::TransferProgress, this, &VmNetDiskWindow::ShowTransfer);
}

VmNetDiskWindow::~VmNetDiskWindow() {
    Windows().removeOne(this);
    delete myPendingWork;
    // The driver's own end aborts what still runs; the other window's actions come back.
    myOperationRunning = false;
    ApplyButtonRulesEverywhere();
}

void VmNetDiskWindow::Setup(const Controls& controls) {
    myControls = controls;
    myNames = new Names(controls.listTitle, this);
    controls.list->setModel(myNames);
    controls.list->setSelectionMode(QAbstractItemView::SingleSelection);
    controls.list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    controls.list->header()->setVisible(!controls.listTitle.isEmpty());
    // Even rows stand on a stripe whether they hold an entry or not.
    VmStripeAllRows(controls.list);
    controls.progress->setRange(0, 0);
    controls.progress->setVisible(false);
    controls.unencryptedNote->setTextFormat(Qt::PlainText);
    controls.transferText->setTextFormat(Qt::PlainText);
    controls.transferText->setVisible(false);
    VmStandardEvent::Attach(controls.name);
    connect(controls.name, &QLineEdit::textChanged, this, &VmNetDiskWindow::ApplyButtonRules);
    connect(controls.reload, &QAbstractButton::clicked, this, [this] { UpdateIDIskListing(); });
    connect(controls.cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(controls.popup, &QComboBox::currentIndexChanged, this, &VmNetDiskWindow::DiskTypeChanged);
    // Escape presses the cancel button, Return and Enter the main button when it is enabled.
    controls.main->setDefault(true);
    controls.main->setAutoDefault(true);
    auto* escape = new QAction(this);
    escape->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(escape, &QAction::triggered, controls.cancel, &QPushButton::click);
    addAction(escape);
    ApplyButtonRules();
    UpdateUnencryptedNote();
}

QString VmNetDiskWindow::DiskName() const {
    return myControls.name->text();
}

QString VmNetDiskWindow::ListedName(const QModelIndex& row) const {
    return myNames->data(row, Qt::DisplayRole).toString();
}

void VmNetDiskWindow::ApplyButtonRules() {
    if (!myControls.main) {
        return;
    }
    // The disk serves one operation at a time, whichever window started it.
    const bool idle = !IsAnyOperationRunning();
    myControls.reload->setEnabled(idle && !DiskName().isEmpty());
    myControls.main->setEnabled(idle && IsMainActionAllowed());
    myControls.popup->setEnabled(idle);
    myControls.name->setEnabled(idle);
    myControls.list->setEnabled(idle && myNames->rowCount() > 0);
}

void VmNetDiskWindow::BeginOperation(bool saving) {
    myOperationRunning = true;
    mySaving = saving;
    myControls.progress->setVisible(true);
    ApplyButtonRulesEverywhere();
}

void VmNetDiskWindow::EndOperation() {
    myOperationRunning = false;
    mySaving = false;
    myControls.progress->setVisible(false);
    myControls.transferText->setVisible(false);
    myControls.transferText->clear();
    UpdateUnencryptedNote();
    ApplyButtonRulesEverywhere();
    Q_EMIT OperationEnded();
}

void VmNetDiskWindow::AbortOperation() {
    delete myPendingWork;
    myIDisk.Abort();
    EndOperation();
}

void VmNetDiskWindow::ShowTransfer(qint64 done, qint64 total) {
    // A tunnel or proxy between may have taken the whole document at once and carry it on for minutes: from
    // here on nothing tells how far it got, and the user may still stop the save.
    if (mySaving && total > 0 && done >= total) {
        myControls.transferText->setText(WaitingForServerText());
    } else {
        myControls.transferText->setText(
            total > 0 ? QStringLiteral("%1 of %2 copied").arg(DataSize(done), DataSize(total))
                      : QStringLiteral("%1 copied").arg(DataSize(done)));
    }
    myControls.transferText->setVisible(myOperationRunning);
    UpdateUnencryptedNote();
}

void VmNetDiskWindow::ShowMessage(const QString& text) {
    VmDialogRequest request;
    request.message = text;
    request.actionCaption = QStringLiteral("OK");
    VmDialogService::Current().ShowModal(request);
}

void VmNetDiskWindow::UnmountIfMounted(bool mountedHere, std::function<void()> next) {
    if (mountedHere && myIDisk.GetState() == 1) {
        myIDisk.UnMountIDisk(std::move(next));
    } else {
        next();
    }
}

void VmNetDiskWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!myOpened) {
        myOpened = true;
        Event_Open();
    }
}

void VmNetDiskWindow::Event_Open() {
    VmTools::SetWindowPositionBasedOnPostfix(this, myPostfix);
    myIDisk.SetDiskType(1, [] {});
    if (const std::optional<QString> name = Preference("Tovrin_iDiskNameDefault")) {
        myControls.name->setText(*name);
    }
    if (const std::optional<QString> kind = Preference("Tovrin_iDiskType")) {
        const int index = VmTools::LeadingInteger(*kind);
        if (index >= 0 && index < myControls.popup->count()) {
            myControls.popup->setCurrentIndex(index);
        }
    }
    ApplyButtonRules();
    UpdateUnencryptedNote();
}

void VmNetDiskWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (isVisible()) {
        VmTools::SaveWindowPositionBasedOnPostfix(this, myPostfix);
    }
}

void VmNetDiskWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    myAnchors.Resize(size());
}

bool VmNetDiskWindow::AskToStopSaving() {
    if (!myOperationRunning || !mySaving) {
        return true;
    }
    // Stopping loses nothing (the document on the disk stays whole), but the user asked for the save.
    VmDialogRequest request;
    request.icon = VmDialogIcon::Caution;
    request.message = StopSavingText();
    request.explanation = QStringLiteral("If you stop now, the document on the disk stays as it was.");
    request.actionCaption = QStringLiteral("Stop Saving");
    request.cancelCaption = QStringLiteral("Continue Saving");
    // A save that lands while the question is up leaves nothing to ask about: the question goes by itself,
    // and whatever asked (Quit, the window's close) goes on.
    QPointer<VmNetDiskWindow> self = this;
    QMetaObject::Connection landed;
    request.onOpen = [this, &landed](std::function<void()> close) {
        landed = connect(this, &VmNetDiskWindow::OperationEnded, this, std::move(close));
    };
    const VmDialogButton answer = VmDialogService::Current().ShowModal(request);
    if (!self) {
        return true;
    }
    disconnect(landed);
    // The save may have ended while the question was up; then there is nothing left to stop.
    if (!myOperationRunning) {
        return true;
    }
    if (answer != VmDialogButton::Action) {
        return false;
    }
    AbortOperation();
    return true;
}

bool VmNetDiskWindow::AskToStopEverySave() {
    // A copy: a window may go while another's question is up.
    QList<QPointer<VmNetDiskWindow>> windows;
    for (VmNetDiskWindow* window : Windows()) {
        windows.append(window);
    }
    for (const QPointer<VmNetDiskWindow>& window : std::as_const(windows)) {
        if (window && !window->AskToStopSaving()) {
            return false;
        }
    }
    return true;
}

void VmNetDiskWindow::closeEvent(QCloseEvent* event) {
    // The question runs an event loop of its own; a window gone meanwhile has nothing left to close.
    const QPointer<VmNetDiskWindow> self = this;
    if (!AskToStopSaving()) {
        event->ignore();
        return;
    }
    if (!self) {
        return;
    }
    if (myOperationRunning) {
        AbortOperation();
    } else if (myIDisk.GetState() == 1) {
        // A mount left over is a mount of the virtual disk only: it goes at once.
        myIDisk.Abort();
    }
    QWidget::closeEvent(event);
}

void VmNetDiskWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (myControls.main->isEnabled()) {
            myControls.main->click();
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void VmNetDiskWindow::DiskTypeChanged(int index) {
    myNames->Set({});
    myControls.list->setEnabled(false);
    const int kind = index == 0 ? 1 : index == 1 ? 2 : myIDisk.GetDiskType();
    UpdateUnencryptedNote();
    if (myIDisk.GetState() == 1 && kind != myIDisk.GetDiskType()) {
        BeginOperation();
        myIDisk.SetDiskType(kind, [this] {
            UpdateUnencryptedNote();
            EndOperation();
        });
        return;
    }
    myIDisk.SetDiskType(kind, [] {});
    UpdateUnencryptedNote();
    ApplyButtonRules();
}

void VmNetDiskWindow::UpdateUnencryptedNote() {
    const QUrl url(myIDisk.GetWebDAVInetURL(QStringLiteral("account")));
    myControls.unencryptedNote->setText(QStringLiteral("Over http://, the password travels unencrypted."));
    // Where the layout puts the bytes of a copy in the note's place, the note steps aside while they show.
    const bool covered =
        !myControls.transferText->isHidden() &&
        myControls.transferText->geometry().intersects(myControls.unencryptedNote->geometry());
    myControls.unencryptedNote->setVisible(
        url.scheme().compare(QStringLiteral("http"), Qt::CaseInsensitive) == 0 && !covered);
}

void VmNetDiskWindow::UpdateIDIskListing(std::function<void()> done) {
    const bool nested = myOperationRunning;
    if (!nested) {
        if (IsAnyOperationRunning()) {
            return;
        }
        BeginOperation();
    }
    myControls.reload->setEnabled(false);
    const auto finish = [this, nested, done](const QStringList& names) {
        myNames->Set(names);
        // After a failed mount the driver has cleaned up already: a second unmount would only report
        // failures for a disk that was never mounted.
        UnmountIfMounted(true, [this, nested, done] {
            if (!nested) {
                EndOperation();
            } else {
                ApplyButtonRules();
            }
            if (done) {
                done();
            }
        });
    };
    myIDisk.MountIDisk(DiskName(), [this, finish] {
        myIDisk.GetFilesListing([finish](const QStringList& names) { finish(names); });
    });
}
