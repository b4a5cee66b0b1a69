/*
 * Lists the public collections named by the maker's index and loads a double-clicked one through
 * the host. The constructor queues FillInternetURLCollection, which starts a fetch whose result
 * goes to IndexArrived; that parses it, stores its signature and fills the list, keeping each
 * entry's address in the item. RetrieveInternetTVR downloads the chosen entry into a private
 * folder, and CollectionArrived hands that folder to VmNetworkDocument::Start, whose callback
 * loads the result. The three guarded pointers of fetches and the read make up the busy state, so
 * UpdateBusy follows each change of them.
 */
#include "netdisk/InternetTVRWindow.h"

#include "core/VmStandardEvent.h"
#include "core/VmTools.h"
#include "model/VmMessageBox.h"
#include "model/VmPreferences.h"
#include "model/VmUrlManager.h"
#include "netdisk/VmInternetTVRHost.h"
#include "netdisk/VmNetworkDocument.h"
#include "netdisk/VmPublicFetch.h"
#include "netdisk/VmPublicIndex.h"
#include "ui_InternetTVRWindow.h"
#include "widgets/VmAnchors.h"
#include "widgets/VmLayoutFont.h"

#include <QDir>
#include <QIcon>
#include <QListWidgetItem>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// Guarded, so it turns null when the window is deleted on close and Instance builds a new one next
// time.
QPointer<InternetTVRWindow> theInternetTVRWindow;

const QString kInternetTVRWindowPostfix = u"ITVR"_s;
const QString kNoDataMessage = u"Sorry, Vorl failed to find data in Internet."_s;
const QString kFileErrorMessage = u"Sorry, Vorl failed to load the file due to some file related error."_s;

} // namespace

InternetTVRWindow* InternetTVRWindow::Instance() {
    if (!theInternetTVRWindow) {
        theInternetTVRWindow = new InternetTVRWindow;
    }
    return theInternetTVRWindow;
}

// Unlike Instance, returns null when no window exists instead of creating one.
InternetTVRWindow* InternetTVRWindow::Existing() {
    return theInternetTVRWindow;
}

InternetTVRWindow::InternetTVRWindow(const VmDocumentBudget& budget)
    : myUi(std::make_unique<Ui::InternetTVRWindow>())
    , myAnchors(std::make_unique<VmAnchors>(QSize(335, 311)))
    , myBudget(budget) {
    myUi->setupUi(this);
    setWindowFlag(Qt::Tool);
    // Closing deletes the window, which also clears theInternetTVRWindow.
    setAttribute(Qt::WA_DeleteOnClose);
    VmUseLayoutFont(this);
    // A window built directly becomes the shared one only when none exists yet; a later one does
    // not replace it.
    if (!theInternetTVRWindow) {
        theInternetTVRWindow = this;
    }
    using A = VmAnchors;
    myAnchors->Tie(myUi->StaticText2, A::Left | A::Top);
    myAnchors->Tie(myUi->MainChasingArrows, A::Right | A::Top);
    myAnchors->Tie(myUi->ReloadButton, A::Right | A::Top);
    myAnchors->Tie(myUi->TVRListBox, A::Left | A::Top | A::Right | A::Bottom);
    myUi->ReloadButton->setIcon(QIcon(u":/images/201-reload18.svg"_s));
    VmStandardEvent::Attach(this);
    connect(myUi->ReloadButton, &QToolButton::clicked, this, &InternetTVRWindow::FillInternetURLCollection);
    connect(myUi->TVRListBox, &QListWidget::itemDoubleClicked, this, &InternetTVRWindow::RetrieveInternetTVR);
    // The window's opening fetches the index, as soon as the event loop runs.
    QMetaObject::invokeMethod(this, &InternetTVRWindow::FillInternetURLCollection, Qt::QueuedConnection);
}

InternetTVRWindow::~InternetTVRWindow() = default;

bool InternetTVRWindow::IsBusy() const {
    return myIndexFetch || myCollectionFetch || myCollectionRead;
}

void InternetTVRWindow::UpdateBusy() {
    myUi->MainChasingArrows->setVisible(IsBusy());
}

void InternetTVRWindow::FillInternetURLCollection() {
    // An index fetch still running is dropped for the new one.
    if (myIndexFetch) {
        myIndexFetch->deleteLater();
    }
    myIndexFetch = new VmPublicFetch(this);
    connect(myIndexFetch, &VmPublicFetch::Finished, this, &InternetTVRWindow::IndexArrived);
    // Called after the assignment, so the busy indicator shows for the new fetch.
    UpdateBusy();
    myIndexFetch->Start(VmPublicIndex::IndexURL(VmInternetTVRHost::Current().MakerServer()),
                        VmPublicIndex::kMaximumIndexBytes);
}

void InternetTVRWindow::IndexArrived(bool received, const QByteArray& index) {
    if (myIndexFetch) {
        myIndexFetch->deleteLater();
        // Cleared before UpdateBusy, so IsBusy no longer counts the finished fetch.
        myIndexFetch = nullptr;
    }
    UpdateBusy();
    // An answer without the index's form (a portal's page served in its place) is no index: nothing of it
    // is stored or listed.
    const std::optional<QList<VmPublicIndex::Entry>> read =
        received ? VmPublicIndex::Read(index) : std::nullopt;
    if (!read) {
        VmShowMessageBox(kNoDataMessage);
        return;
    }
    // Without preferences the signature is not stored, but the list is still filled.
    if (VmPreferences* preferences = VmInternetTVRHost::Current().GetPreferences()) {
        preferences->SetProperty(u"Tovrin_INetTVRSignature"_s, VmValue(VmPublicIndex::Signature(index)));
    }
    QListWidget* list = myUi->TVRListBox;
    list->clear();
    const QList<VmPublicIndex::Entry>& entries = *read;
    // Even rows get the stripe: rows 0, 2 and 4 are tinted, rows 1 and 3 keep the plain
    // background.
    const QBrush stripe(QColor(237, 243, 254));
    for (qsizetype row = 0; row < entries.size(); ++row) {
        auto* item = new QListWidgetItem(entries[row].title);
        // The entry's address travels with the item; RetrieveInternetTVR reads it back from
        // Qt::UserRole.
        item->setData(Qt::UserRole, entries[row].url);
        if (row % 2 == 0) {
            item->setBackground(stripe);
        }
        list->addItem(item);
    }
}

void InternetTVRWindow::RetrieveInternetTVR() {
    const QListWidgetItem* item = myUi->TVRListBox->currentItem();
    // A double-click that leaves no selected current item loads nothing.
    if (!item || !item->isSelected()) {
        return;
    }
    if (myCollectionFetch) {
        myCollectionFetch->deleteLater();
        myCollectionFetch = nullptr;
    }
    // A collection still being read is dropped: the later choice counts.
    delete myCollectionRead;
    // A private folder of its own: no other program can place or read the file, and no two loads meet.
    myDownloadFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() + u"/vorl-XXXXXX"_s);
    // An unusable folder is released at once, so no later step finds a stale one.
    if (!myDownloadFolder->isValid()) {
        myDownloadFolder.reset();
        VmShowMessageBox(kFileErrorMessage);
        return;
    }
    myCollectionFetch = new VmPublicFetch(this);
    connect(myCollectionFetch, &VmPublicFetch::Finished, this,
            [this](bool received) { CollectionArrived(received); });
    UpdateBusy();
    // The download is capped at the budget's maxDownloadBytes and written to a fixed name inside
    // the new folder.
    myCollectionFetch->Start(VmPublicIndex::FetchAddress(item->data(Qt::UserRole).toString()),
                             myBudget.maxDownloadBytes, myDownloadFolder->filePath(u"internetTVR.tvr"_s));
}

void InternetTVRWindow::CollectionArrived(bool received) {
    // TooLarge is read while the pointer is still set, before it is cleared below.
    const bool tooLarge = myCollectionFetch && myCollectionFetch->TooLarge();
    if (myCollectionFetch) {
        myCollectionFetch->deleteLater();
        myCollectionFetch = nullptr;
    }
    // The folder leaves the member here: on failure it is destroyed at the return, on success it
    // is handed to the read.
    std::shared_ptr<QTemporaryDir> folder = std::move(myDownloadFolder);
    if (!received) {
        UpdateBusy();
        // The server did answer: with a document larger than any the program takes.
        VmShowMessageBox(tooLarge ? myBudget.RefusalText({VmDocumentRefusal::Limit::Download})
                                  : kNoDataMessage);
        return;
    }
    // Read off the window's thread within the network budget, the busy indicator showing meanwhile; the
    // folder and its file go once the document was read.
    const QString document = folder->filePath(u"internetTVR.tvr"_s);
    myCollectionRead = VmNetworkDocument::Start(
        document, myBudget, this,
        [this](VmNetworkDocument::Result& read) {
            // Cleared first, so UpdateBusy hides the indicator once the read is done.
            myCollectionRead = nullptr;
            UpdateBusy();
            if (!read.store) {
                VmNetworkDocument::ShowFailure(read);
                return;
            }
            VmInternetTVRHost::Current().LoadCollection(std::move(read.store));
        },
        std::move(folder));
    // Called after myCollectionRead is set, so the indicator stays on while the read runs.
    UpdateBusy();
}

void InternetTVRWindow::showEvent(QShowEvent* event) {
    // The saved position is applied only on the first show; later shows keep wherever the window
    // was moved.
    if (!myPositionRestored) {
        myPositionRestored = true;
        VmTools::SetWindowPositionBasedOnPostfix(this, kInternetTVRWindowPostfix);
    }
    QWidget::showEvent(event);
}

void InternetTVRWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Moves made while hidden, such as those during setup, are not saved.
    if (isVisible()) {
        VmTools::SaveWindowPositionBasedOnPostfix(this, kInternetTVRWindowPostfix);
    }
}

void InternetTVRWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Each resize lays out the tied widgets again from the 335 by 311 base size.
    myAnchors->Resize(size());
}
