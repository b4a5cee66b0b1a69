// The collection window's commands: the dispatcher every button, key, menu and notification goes through,
// and the contextual menus that offer its commands.

#include "collection_window/WorkplaceWindow.h"

#include "collection_window/GeneralProgressWindow.h"
#include "collection_window/VmCategoryListModel.h"
#include "collection_window/VmURLListModel.h"
#include "collection_window/VmWorkplaceServices.h"
#include "core/TraceWindow.h"
#include "core/VmTools.h"
#include "core/VmWorkPool.h"
#include "model/VmMessageBox.h"
#include "platform/VmSystemLog.h"
#include "widgets/VmBusyBar.h"

#include "ui_WorkplaceWindow.h"

#include <QCursor>
#include <QFutureWatcher>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <new>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString kAddress = u"1"_s;
const QString kSeparator = u"-"_s;
} // namespace

void WorkplaceWindow::ConnectCommands() {
    mySharedCMM = new QMenu(this);
    mySharedCMM->setObjectName(u"SharedCMM"_s);
    connect(mySharedCMM, &QMenu::triggered, this, [this](QAction* item) { HandleCMAction(item->text()); });
    myUi->CatListBox->setContextMenuPolicy(Qt::CustomContextMenu);
    myUi->URLListBox->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(myUi->CatListBox, &QWidget::customContextMenuRequested, this, &WorkplaceWindow::FillSG_CMM);
    connect(myUi->URLListBox, &QWidget::customContextMenuRequested, this, &WorkplaceWindow::FillURL_CMM);
    // The URL list's contextual click must not reach the list: the watcher takes its press. The Smart Group
    // list's does, after the watcher has noted the menu for the selection the click found.
    myUi->URLListBox->viewport()->installEventFilter(this);
    myUi->CatListBox->viewport()->installEventFilter(this);
    connect(myUi->URLListBox, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            OpenURL(ListIndex());
    });
    SetUpDrag();
}

void WorkplaceWindow::HandleCMAction(const QString& action) {
    const auto is = [&action](QStringView command) {
        return action.compare(command, Qt::CaseInsensitive) == 0;
    };
    if (is(u"kAction_URLDataAvailable")) {
        ReloadFromPeer();
        return;
    }
    if (is(u"New URL...")) {
        NewURL();
        return;
    }
    if (is(u"New Smart Group...")) {
        EditCategory(QString());
        return;
    }
    const QModelIndexList groups = myUi->CatListBox->selectionModel()->selectedIndexes();
    if (myCategoryModel->rowCount() > 0 && !groups.isEmpty()) {
        const QString tag = myCategoryModel->Tag(groups.first());
        if (is(u"Delete")) {
            // A folder row's tag names no group, so nothing goes; the list is rebuilt all the same.
            bool shownGone = false;
            if (myURLManager) {
                myURLManager->DeleteCategory(tag);
                // The group on show went: the window shows the first group, as a window just set up does,
                // rather than a list of a group that no longer is.
                shownGone = myCurrentCategoryName.compare(tag, Qt::CaseInsensitive) == 0 &&
                            !myURLManager->GetCategoryByName(tag);
                if (shownGone)
                    myCurrentCategoryName = myURLManager->GetFirstCategoryName();
            }
            const quint64 fills = myURLFills;
            UpdateCategoriesView();
            // With no group left nothing is selected, and the list shows what no group holds: nothing.
            if (shownGone && myURLFills == fills)
                UpdateURLView();
            return;
        }
        if (is(u"Properties...")) {
            EditCategory(tag);
            return;
        }
    }
    if (!IsAnyURLSelected())
        return;
    VmWorkplaceServices& services = VmWorkplaceServices::Current();
    if (is(u"Play Media")) {
        services.PlayURLMovie(GetSelectedURL()->GetProperty(kAddress));
    } else if (is(u"URL Properties...")) {
        EditSelectedURL();
    } else if (is(u"Media Properties...")) {
        ShowSelectedMediaProperties();
    } else if (is(u"Delete Selected")) {
        DeleteSelectedURLs();
    } else if (is(u"Discover...")) {
        StartDiscover();
    } else if (is(u"Copy to Download Manager")) {
        CopySelectedToDownloads();
    } else if (is(u"Create Multiload URL...")) {
        services.OpenMultiload(GetSelectedURL(), this);
    } else if (is(u"Open (e.g. in Browser)") || is(u"Send Email")) {
        OpenURL(ListIndex());
    }
}

void WorkplaceWindow::ReloadFromPeer() {
    QByteArray urls;
    QByteArray categories;
    VmWorkplaceServices::Current().FillDataForIP(myRemoteSiteName, urls, categories);
    // The notification comes whenever any peer's pair is complete; until this window's own peer has sent
    // both texts there is nothing to load.
    if (urls.isEmpty() && categories.isEmpty())
        return;
    // The peer's texts may be hundreds of megabytes: they are read within the window's budget into a new
    // store on a thread of the pool while the window says that the collection is loading. A later pair
    // replaces one still being read.
    SetRemoteState(RemoteState::Loading);
    struct PeerRead {
        VmDocumentOutcome outcome = VmDocumentOutcome::NotACollection;
        VmDocumentRefusal refusal;
        std::unique_ptr<VmUrlManager> store;
    };
    delete myPeerReading;
    auto* watcher = new QFutureWatcher<PeerRead>(this);
    myPeerReading = watcher;
    connect(watcher, &QFutureWatcher<PeerRead>::finished, this, [this, watcher] {
        PeerRead read = watcher->future().takeResult();
        watcher->deleteLater();
        myPeerReading = nullptr;
        // A text that is no collection, or too large, leaves the window as it was; the peer's text is its
        // own, not the user's, so it is logged and the window says that the collection did not come.
        if (read.outcome != VmDocumentOutcome::Read) {
            VmSystemLog::Write(VmSystemLog::kLevelError,
                               (read.outcome == VmDocumentOutcome::TooLarge
                                    ? u"Vorl - collection transfer: collection text beyond the budget from "_s
                                    : u"Vorl - collection transfer: unreadable collection text from "_s) +
                                   myRemoteSiteName);
            myRemoteRefusal = read.refusal;
            SetRemoteState(read.outcome == VmDocumentOutcome::TooLarge ? RemoteState::TooLarge
                                                                       : RemoteState::Unavailable);
            Q_EMIT PeerTextsRead(false);
            return;
        }
        myURLManager = std::move(read.store);
        myPeerCollectionShown = true;
        // The window opened on an empty copy, so it has no group to show yet: the first one, as on binding.
        // A group the peer's collection no longer has is shown as a deleted one is: by the first group,
        // rather than by an empty list under no group at all.
        if (myCurrentCategoryName.isEmpty() || !myURLManager->GetCategoryByName(myCurrentCategoryName))
            myCurrentCategoryName = myURLManager->GetFirstCategoryName();
        SetRemoteState(RemoteState::Shown);
        UpdateAllViews();
        Q_EMIT PeerTextsRead(true);
    });
    watcher->setFuture(
        QtConcurrent::run(VmWorkPool(), [urls = std::move(urls), categories = std::move(categories),
                                         budget = myPeerBudget]() mutable {
            PeerRead read;
            try {
                auto store = std::make_unique<VmUrlManager>(false);
                read.outcome = store->LoadFromData(std::move(urls), categories, &read.refusal, budget);
                if (read.outcome == VmDocumentOutcome::Read)
                    read.store = std::move(store);
            } catch (const std::bad_alloc&) {
                read.outcome = VmDocumentOutcome::TooLarge;
                read.refusal = {VmDocumentRefusal::Limit::Memory};
            }
            return read;
        }));
}

void WorkplaceWindow::SetRemoteState(RemoteState state) {
    if (myIsLocalWorkplace)
        return;
    QString text;
    if (state == RemoteState::Loading)
        text = u"Loading the shared collection of "_s + myRemoteSiteName + u"..."_s;
    else if (state == RemoteState::Unavailable || state == RemoteState::TooLarge)
        text = u"The shared collection of "_s + myRemoteSiteName + u" is not available."_s;
    if (state == RemoteState::TooLarge)
        text += u"\n"_s + myPeerBudget.RefusalText(myRemoteRefusal);
    if (!myRemoteStatus) {
        // Over the URL list, which stays empty until the collection is there.
        QWidget* viewport = myUi->URLListBox->viewport();
        myRemoteStatus = new QLabel(viewport);
        myRemoteStatus->setObjectName(u"RemoteStatusText"_s);
        myRemoteStatus->setTextFormat(Qt::PlainText);
        myRemoteStatus->setAlignment(Qt::AlignCenter);
        myRemoteStatus->setWordWrap(true);
        // A bar that moves while the collection is on its way or being read.
        auto* busy = new VmBusyBar(viewport);
        busy->setObjectName(u"RemoteBusyBar"_s);
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedWidth(160);
        myRemoteBusy = busy;
        auto* layout = new QVBoxLayout(viewport);
        layout->addStretch();
        layout->addWidget(myRemoteStatus);
        layout->addWidget(myRemoteBusy, 0, Qt::AlignHCenter);
        layout->addStretch();
    }
    myRemoteStatus->setText(text);
    myRemoteStatus->setVisible(!text.isEmpty());
    myRemoteBusy->setVisible(state == RemoteState::Loading);
}

void WorkplaceWindow::NewURL() {
    VmURLPtr url;
    try {
        url = std::make_shared<VmURL>(QString());
    } catch (const std::bad_alloc&) {
        TraceWindow::Instance()->ShowError(TraceWindow::NoMemoryReason(), u"Location WW/HCA"_s);
        return;
    }
    if (!url->StartEdit())
        return;
    if (myURLManager && myURLManager->IsNewURL(url)) {
        myURLManager->AppendUrlIfNew(url);
        UpdateURLView();
        const int rows = myURLModel->rowCount();
        if (rows > 0)
            myUi->URLListBox->selectionModel()->setCurrentIndex(myURLModel->index(rows - 1, 0),
                                                                QItemSelectionModel::ClearAndSelect |
                                                                    QItemSelectionModel::Rows);
        UpdateURLSelection();
        return;
    }
    const QString address = url->GetProperty(kAddress);
    if (!address.isEmpty())
        VmShowMessageBox(u"New URL not saved, since allready in workplace.\r\rURL: "_s + address);
}

void WorkplaceWindow::EditSelectedURL() {
    const VmURLPtr url = GetSelectedURL();
    if (!url || !url->StartEdit())
        return;
    if (myURLManager)
        myURLManager->SetDirty();
    UpdateURLView();
    UpdateURLSelection();
}

void WorkplaceWindow::ShowSelectedMediaProperties() {
    const QString address = GetSelectedURL()->GetProperty(kAddress);
    const std::optional<QFileInfo> file = VmTools::URLToFolderItem(address);
    if (file && file->exists()) {
        VmWorkplaceServices::Current().ShowMediaProperties(*file);
        return;
    }
    // A text that names no file at all is reported by itself.
    const QString named = file ? file->absoluteFilePath() : address;
    VmShowMessageBox(u"Sorry, Vorl failed to load the file due to some file related error.\r\rFile: "_s +
                     named);
}

VmURLList WorkplaceWindow::SelectedURLsFromBottom() const {
    VmURLList urls;
    urls.reserve(SelCount());
    const auto ranges = SelectedRowRanges();
    for (auto range = ranges.rbegin(); range != ranges.rend(); ++range) {
        for (int row = range->second; row >= range->first; --row)
            urls.append(myURLModel->URLAt(row));
    }
    return urls;
}

void WorkplaceWindow::DeleteSelectedURLs() {
    const VmURLList urls = SelectedURLsFromBottom();
    GeneralProgressWindow* progress = GeneralProgressWindow::Instance();
    progress->show();
    progress->SetMax(int(urls.size()));
    for (qsizetype i = 0; i < urls.size(); ++i)
        progress->Advance();
    // One pass over the collection for the whole selection.
    if (myURLManager)
        myURLManager->DeleteURLs(urls);
    progress->close();
    UpdateURLView();
}

void WorkplaceWindow::CopySelectedToDownloads() {
    VmWorkplaceServices& services = VmWorkplaceServices::Current();
    // The download folder is checked (and asked for) once for the whole selection, not once per row.
    if (!services.CheckLocalFolder())
        return;
    const VmURLList urls = SelectedURLsFromBottom();
    // A download queued may still ask about its folder, and in that question's loop the progress window,
    // which other work shares, may go.
    const QPointer<GeneralProgressWindow> progress = GeneralProgressWindow::Instance();
    progress->show();
    progress->SetMax(int(urls.size()));
    for (const VmURLPtr& url : urls) {
        services.QueueDownload(url);
        if (progress)
            progress->Advance();
    }
    if (progress)
        progress->close();
}

void WorkplaceWindow::StartDiscover() {
    const int row = ListIndex();
    if (row < 0)
        return;
    VmWorkplaceServices::Current().StartDiscovery(myURLModel->URLAt(row)->GetProperty(kAddress));
}

void WorkplaceWindow::EditCategory(const QString& name) {
    if (!myURLManager)
        return;
    if (!name.isEmpty()) {
        const VmCategoryPtr group = myURLManager->GetCategoryByName(name);
        if (!group || !group->StartEdit())
            return;
        myURLManager->SetDirty();
        UpdateCategoriesView();
        return;
    }
    VmCategoryPtr group;
    try {
        group = std::make_shared<VmCategory>(QString(), QString(), QString());
    } catch (const std::bad_alloc&) {
        TraceWindow::Instance()->ShowError(TraceWindow::NoMemoryReason(), u"Location WW/EC"_s);
        return;
    }
    // A selected folder row makes the new group start in that folder.
    const QModelIndexList selected = myUi->CatListBox->selectionModel()->selectedIndexes();
    if (!selected.isEmpty()) {
        const QString tag = myCategoryModel->Tag(selected.first());
        if (tag.endsWith(u'/'))
            group->SetProperty(u"1"_s, tag);
    }
    if (!group->StartEdit())
        return;
    myURLManager->AddCategory(group);
    UpdateCategoriesView();
}

QStringList WorkplaceWindow::URLMenuCaptions(const VmURL* deciding) {
    QStringList captions{u"New URL..."_s};
    if (deciding) {
        captions << u"URL Properties..."_s;
        if (deciding->IsURLKind(4) && deciding->IsURLKind(3))
            captions << u"Media Properties..."_s;
        captions << kSeparator;
        if (deciding->IsURLKind(5)) {
            captions << u"Send Email"_s;
        } else {
            if (deciding->IsURLKind(4))
                captions << u"Play Media"_s;
            captions << u"Open (e.g. in Browser)"_s;
        }
        captions << kSeparator;
        if (deciding->IsDownloadable())
            captions << u"Copy to Download Manager"_s << u"Create Multiload URL..."_s;
        captions << kSeparator;
        if (deciding->IsURLKind(6) && !deciding->IsArchivedFile())
            captions << u"Discover..."_s;
    }
    // The menu is not tidied: only the separator just before "Discover..." is not repeated.
    if (!deciding || captions.last() != kSeparator)
        captions << kSeparator;
    captions << u"Delete Selected"_s;
    return captions;
}

QStringList WorkplaceWindow::SGMenuCaptions(bool groupRowSelected) {
    QStringList captions{u"New Smart Group..."_s};
    if (groupRowSelected)
        captions << u"Properties..."_s << kSeparator << u"Delete"_s;
    return captions;
}

void WorkplaceWindow::FillURL_CMM() {
    std::unique_ptr<VmURL> deciding;
    const int row = ListIndex();
    if (row >= 0) {
        try {
            deciding = std::make_unique<VmURL>(myURLModel->URLAt(row)->GetProperty(kAddress));
        } catch (const std::bad_alloc&) {
            TraceWindow::Instance()->ShowError(TraceWindow::NoMemoryReason(), u"Location WW/FUM"_s);
        }
    }
    OpenCMM(URLMenuCaptions(deciding.get()));
}

void WorkplaceWindow::FillSG_CMM(const QPoint& at) {
    if (const auto pressed = std::exchange(myPressedSGMenu, std::nullopt); pressed && pressed->first == at) {
        OpenCMM(pressed->second);
        return;
    }
    OpenCMM(SGMenuCaptions(IsSingleSmartGroupSelected()));
}

void WorkplaceWindow::OpenCMM(const QStringList& captions) {
    mySharedCMM->clear();
    for (const QString& caption : captions) {
        if (caption == kSeparator)
            mySharedCMM->addSeparator();
        else
            mySharedCMM->addAction(caption)->setObjectName(caption);
    }
    // Not exec(): the choice arrives through the menu's triggered signal, without a nested event loop.
    mySharedCMM->popup(QCursor::pos());
}
