#include "netdisk/SaveToIDiskWindow.h"

#include "core/VmSharedWindow.h"
#include "core/VmStandardEvent.h"
#include "netdisk/VmNetDiskHost.h"
#include "ui_SaveToIDiskWindow.h"

#include <QKeyEvent>
#include <QTemporaryDir>

#include <memory>

SaveToIDiskWindow* SaveToIDiskWindow::Instance() {
    return VmSharedWindow<SaveToIDiskWindow>([] { return new SaveToIDiskWindow; });
}

SaveToIDiskWindow::SaveToIDiskWindow()
    : VmNetDiskWindow(QStringLiteral("WDS"), QSize(420, 290))
    , myUi(std::make_unique<Ui::SaveToIDiskWindow>()) {
    myUi->setupUi(this);
    using A = VmAnchors;
    Anchors().Tie(myUi->StaticText1, A::Left | A::Top);
    Anchors().Tie(myUi->SaveAsNameField, A::Left | A::Top | A::Right);
    Anchors().Tie(myUi->Separator1, A::Left | A::Top | A::Right);
    Anchors().Tie(myUi->ReloadButton, A::Left | A::Top);
    Anchors().Tie(myUi->IDiskNameField, A::Left | A::Top | A::Right);
    Anchors().Tie(myUi->IDiskListBox, A::Left | A::Top | A::Right | A::Bottom);
    Anchors().Tie(myUi->MainProgressBar, A::Left | A::Right | A::Bottom);
    Anchors().Tie(myUi->CancelButton, A::Right | A::Bottom);
    Anchors().Tie(myUi->SaveButton, A::Right | A::Bottom);
    Anchors().Tie(myUi->UnencryptedNote, A::Left | A::Right | A::Bottom);
    Anchors().Tie(myUi->TransferText, A::Left | A::Right | A::Bottom);
    Setup({myUi->IDiskTypePopup, myUi->IDiskNameField, myUi->ReloadButton, myUi->IDiskListBox,
           myUi->MainProgressBar, myUi->CancelButton, myUi->SaveButton, myUi->UnencryptedNote,
           myUi->TransferText, QStringLiteral("Files on Disk")});
    VmStandardEvent::Attach(myUi->SaveAsNameField);
    connect(myUi->SaveAsNameField, &QLineEdit::textChanged, this, &SaveToIDiskWindow::ApplyButtonRules);
    connect(myUi->IDiskListBox, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& row) { myUi->SaveAsNameField->setText(ListedName(row)); });
    connect(myUi->SaveButton, &QPushButton::clicked, this, &SaveToIDiskWindow::DoSaveToIDisk);
}

SaveToIDiskWindow::~SaveToIDiskWindow() = default;

bool SaveToIDiskWindow::IsMainActionAllowed() const {
    return !DiskName().isEmpty() && !myUi->SaveAsNameField->text().isEmpty();
}

void SaveToIDiskWindow::keyPressEvent(QKeyEvent* event) {
    if (!VmStandardEvent::HandleStandardEvent(this, event)) {
        VmNetDiskWindow::keyPressEvent(event);
    }
}

QString SaveToIDiskWindow::ConvertToTVRExtension(const QString& name) {
    return name.right(4).compare(QStringLiteral(".tvr"), Qt::CaseInsensitive) == 0
               ? name
               : name + QStringLiteral(".tvr");
}

QString SaveToIDiskWindow::CopyFailedText() {
    return QStringLiteral(
        "Vorl connected to the network disk, but failed to copy your file.\r\r"
        "Please try again or forward a problem report to your provider or Velmorat. [DSTD]");
}

QString SaveToIDiskWindow::NoTemporaryFileText() {
    return QStringLiteral(
        "Vorl could not create a temporary file for your collection, so nothing was copied to "
        "the network disk.\r\rPlease check the free space of your disk and try again.");
}

void SaveToIDiskWindow::DoSaveToIDisk() {
    if (IsAnyOperationRunning()) {
        return;
    }
    const QString name = ConvertToTVRExtension(myUi->SaveAsNameField->text());
    myUi->SaveAsNameField->setText(name);
    if (!VmWebDAV::IsSafeDocumentName(name)) {
        ShowMessage(VmWebDAV::InvalidDocumentNameText());
        return;
    }
    // The save owns what it saves from the moment Save is pressed: the document is taken, and a collection
    // without one written, before the disk is asked anything, so that nothing done while the server takes
    // its time (the collection window closed, Quit, another document opened) takes it away.
    VmNetDiskHost& host = VmNetDiskHost::Current();
    std::optional<QFileInfo> file = host.CurrentDocument();
    // The temporary document lives in a private folder that goes away with the last copy of this pointer.
    std::shared_ptr<QTemporaryDir> folder;
    // The collection counts as saved only once the copy of it is in place on the disk, and only when it did
    // not change meanwhile: until then closing its window asks as usual.
    std::optional<quint64> written;
    if (!file) {
        folder = std::make_shared<QTemporaryDir>();
        if (!folder->isValid()) {
            ShowMessage(NoTemporaryFileText());
            return;
        }
        file = QFileInfo(folder->filePath(name));
        written = host.WriteLocalCollection(*file);
        if (!written) {
            // The store has told the user; nothing goes to the disk.
            return;
        }
    }
    BeginOperation(true);
    const bool mountedHere = myIDisk.GetState() == 0;
    const auto finish = [this, mountedHere](bool ok) {
        if (ok) {
            // The listing shows the saved document and unmounts the disk.
            UpdateIDIskListing([this] { EndOperation(); });
            return;
        }
        UnmountIfMounted(mountedHere, [this] { EndOperation(); });
    };
    myIDisk.MountIDisk(DiskName(), [this, name, file, folder, written, finish] {
        if (myIDisk.GetState() != 1) {
            EndOperation();
            return;
        }
        myIDisk.CopyToDisk(file, name, [folder, written, finish](bool copied) {
            if (copied && written) {
                VmNetDiskHost::Current().MarkLocalCollectionSaved(*written);
            }
            if (!copied) {
                ShowMessage(CopyFailedText());
            }
            finish(copied);
        });
    });
}
