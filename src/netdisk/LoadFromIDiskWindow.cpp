/*
 * Loads a collection document from the network disk into the local collection. The constructor
 * ties the widgets to the base window's anchors, hands them to Setup and routes both a
 * double-click and Open to DoLoadFromDisk. That runs a chain of callbacks: take a replacement
 * stamp from the host, mount, copy into a temporary folder, read off the thread, then replace the
 * collection with that stamp. Once BeginOperation has run, every path ends in EndOperation,
 * through end when the mount succeeded, so the disk is unmounted only if this load mounted it.
 */
#include "netdisk/LoadFromIDiskWindow.h"

#include "core/VmSharedWindow.h"
#include "model/VmUrlManager.h"
#include "netdisk/VmNetDiskHost.h"
#include "netdisk/VmNetworkDocument.h"
#include "ui_LoadFromIDiskWindow.h"

#include <QTemporaryDir>

#include <memory>

LoadFromIDiskWindow* LoadFromIDiskWindow::Instance() {
    // The factory builds the window with the default network budget.
    return VmSharedWindow<LoadFromIDiskWindow>([] { return new LoadFromIDiskWindow; });
}

LoadFromIDiskWindow::LoadFromIDiskWindow(const VmDocumentBudget& budget)
    : VmNetDiskWindow(QStringLiteral("WDL"), QSize(576, 296))
    , myUi(std::make_unique<Ui::LoadFromIDiskWindow>())
    , myBudget(budget) {
    myUi->setupUi(this);
    using A = VmAnchors;
    Anchors().Tie(myUi->IDiskNameField, A::Left | A::Top | A::Right);
    Anchors().Tie(myUi->ReloadButton, A::Top | A::Right);
    Anchors().Tie(myUi->IDiskListBox, A::Left | A::Top | A::Right | A::Bottom);
    Anchors().Tie(myUi->MainProgressBar, A::Left | A::Right | A::Bottom);
    Anchors().Tie(myUi->TransferText, A::Left | A::Right | A::Bottom);
    Anchors().Tie(myUi->UnencryptedNote, A::Left | A::Right | A::Bottom);
    Anchors().Tie(myUi->CancelButton, A::Right | A::Bottom);
    Anchors().Tie(myUi->OpenButton, A::Right | A::Bottom);
    Setup({myUi->IDiskTypePopup, myUi->IDiskNameField, myUi->ReloadButton, myUi->IDiskListBox,
           myUi->MainProgressBar, myUi->CancelButton, myUi->OpenButton, myUi->UnencryptedNote,
           myUi->TransferText, QString()});
    // A change of selection re-applies the button rules, which rest on IsMainActionAllowed.
    connect(myUi->IDiskListBox->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &LoadFromIDiskWindow::ApplyButtonRules);
    connect(myUi->IDiskListBox, &QAbstractItemView::doubleClicked, this,
            &LoadFromIDiskWindow::DoLoadFromDisk);
    connect(myUi->OpenButton, &QPushButton::clicked, this, &LoadFromIDiskWindow::DoLoadFromDisk);
}

LoadFromIDiskWindow::~LoadFromIDiskWindow() = default;

QString LoadFromIDiskWindow::SelectedName() const {
    const QModelIndexList selected = myUi->IDiskListBox->selectionModel()->selectedRows();
    // Only the first selected row counts; with none selected the name is empty.
    return selected.isEmpty() ? QString() : ListedName(selected.constFirst());
}

bool LoadFromIDiskWindow::IsMainActionAllowed() const {
    // The main action needs both a disk name and a selected document.
    return !DiskName().isEmpty() && !SelectedName().isEmpty();
}

QString LoadFromIDiskWindow::CopyFailedText() {
    return QStringLiteral("Vorl connected to the network disk, but failed to copy your file.\r\r"
                          "Please try again or forward a problem report to your provider or Velmorat.");
}

QString LoadFromIDiskWindow::NoTemporaryFileText() {
    return QStringLiteral(
        "Vorl could not create a temporary file for the document, so nothing was copied "
        "from the network disk.\r\rPlease check the free space of your disk and try again.");
}

void LoadFromIDiskWindow::DoLoadFromDisk() {
    const QString name = SelectedName();
    // Both the list's double-click and Open arrive here; while an operation runs they are ignored.
    if (IsAnyOperationRunning() || !myUi->IDiskListBox->selectionModel()->hasSelection()) {
        return;
    }
    // The name is checked before anything is started, so a refused name leaves no operation to
    // end.
    if (!VmWebDAV::IsSafeDocumentName(name)) {
        ShowMessage(VmWebDAV::InvalidDocumentNameText());
        return;
    }
    BeginOperation();
    // Without a stamp the host declined the replacement and the operation ends before anything is
    // mounted.
    const std::optional<quint64> prepared = VmNetDiskHost::Current().PrepareToReplaceCollection();
    if (!prepared) {
        EndOperation();
        return;
    }
    // The state before mounting decides whether the end of this load unmounts.
    const bool mountedHere = myIDisk.GetState() == 0;
    myIDisk.MountIDisk(DiskName(), [this, name, mountedHere, stamp = *prepared] {
        // Any state other than 1 ends the operation without going through end.
        if (myIDisk.GetState() != 1) {
            EndOperation();
            return;
        }
        // Shared by every later path, so the disk is unmounted when this load mounted it, and the
        // operation always ends.
        const auto end = [this, mountedHere] {
            UnmountIfMounted(mountedHere, [this] { EndOperation(); });
        };
        // Shared, so the folder lives on in the copy callback and the read, and goes once the last
        // copy is released.
        auto folder = std::make_shared<QTemporaryDir>();
        if (!folder->isValid()) {
            ShowMessage(NoTemporaryFileText());
            end();
            return;
        }
        const QString document = folder->filePath(QStringLiteral("document.tvr"));
        myIDisk.CopyFromDisk(
            name, QFileInfo(document), myBudget, [this, folder, document, end, stamp](bool copied) {
                if (!copied) {
                    // A document refused for its size has been told as such: trying again would not help.
                    if (!myIDisk.CopyTooLarge()) {
                        ShowMessage(CopyFailedText());
                    }
                    end();
                    return;
                }
                // Read off the window's thread within the window's budget; only a whole collection replaces
                // the local one.
                SetPendingWork(VmNetworkDocument::Start(
                    document, myBudget, this,
                    [end, stamp](VmNetworkDocument::Result& read) {
                        if (read.store) {
                            // The stamp taken before the mount goes with the new store to the
                            // host.
                            VmNetDiskHost::Current().ReplaceCollection(std::move(read.store), stamp);
                        } else {
                            VmNetworkDocument::ShowFailure(read);
                        }
                        // Runs after success and failure alike, so the operation is always closed.
                        end();
                    },
                    folder));
            });
    });
}
