/*
 * Runs the download manager's window. It has an upper list of running and waiting jobs and a lower
 * list of finished ones. A one-second timer refreshes both from the shared VmDownloadManager and
 * then runs the manager's housekeeping. Jobs arrive as text dropped on the upper list or through
 * the AppendURL overloads. Each path first checks the local-folder preference: it prompts when the
 * preference is empty and clears it when the stored folder is missing or not writable. Then it
 * queues every address with the target folder, or with a dated subfolder when that preference is
 * on. Finished rows can be dragged out as their URL text. One window is tracked by a static
 * QPointer; Instance creates and shows it, and it is deleted on close.
 */
#include "downloads/DownloaderWindow.h"

#include "core/VmPrefKeys.h"
#include "core/VmStandardEvent.h"
#include "core/VmTools.h"
#include "downloads/VmDownloadHost.h"
#include "downloads/VmDownloadManager.h"
#include "model/VmMessageBox.h"
#include "ui_DownloaderWindow.h"
#include "widgets/VmListView.h"

#include <QAbstractTableModel>
#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include <array>

namespace {

const QStringList kHeadings = {QStringLiteral("State"), QStringLiteral("Downloaded"), QStringLiteral("Total"),
                               QStringLiteral("URL")};

QPointer<DownloaderWindow> theWindow;

using RowTexts = std::array<QString, 4>;

// Columns are state, downloaded, total and URL, in the order of kHeadings. A job without a URL
// gets an empty URL cell.
RowTexts JobRow(const VmDownloadThread& job) {
    const VmURLPtr url = job.GetURL();
    return {job.GetStateAsString(), job.GetProperty(1), job.GetProperty(2),
            url ? url->GetProperty(QStringLiteral("1")) : QString()};
}

// True as soon as any dragged URL is a local file. canDropMimeData then refuses the whole drag,
// even when it also carries text.
bool IsLocalFileDrag(const QMimeData* data) {
    if (!data->hasUrls()) {
        return false;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            return true;
        }
    }
    return false;
}

} // namespace

// The upper list: the running downloads as they stood at the last refresh, then the waiting ones, whose
// rows are the same but for the URL and so are made only when the view asks for them.
class VmDownloadListModel : public QAbstractTableModel {
public:
    VmDownloadListModel(DownloaderWindow* window)
        : QAbstractTableModel(window)
        , myWindow(window) {}

    // The whole model is reset at each refresh. Running rows are copied as text, so they show the
    // state at the moment of the refresh.
    void Refill(const VmDownloadManager* manager) {
        beginResetModel();
        myManager = manager;
        myRunning.clear();
        myWaitingHead.clear();
        myWaitingCount = 0;
        if (manager) {
            // The manager reports upper indices, so counts are bound + 1, and a bound of -1 gives
            // no rows.
            for (qint32 i = 0; i <= manager->GetUBoundOfActives(); ++i) {
                myRunning.push_back(JobRow(*manager->GetActiveUsingIndex(i)));
            }
            myWaitingCount = manager->GetUBoundOfWaitings() + 1;
            // The baseline against which data measures how many jobs have left the front of the
            // waiting list since this refresh.
            myLeftWaitingAtRefill = manager->LeftWaitingCount();
            // The ones the coming pass may start are kept, since they leave the waiting list.
            for (qint32 i = 0; i < qMin(myWaitingCount, VmDownloadManager::kMaxActive); ++i) {
                myWaitingHead.push_back(manager->GetWaitingUsingIndex(i)->GetURL());
            }
        }
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(myRunning.size()) + myWaitingCount;
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 4; }

    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) {
            return {};
        }
        const size_t row = size_t(index.row());
        if (row < myRunning.size()) {
            return myRunning[row][size_t(index.column())];
        }
        // Waiting rows store no texts: their state, downloaded and total cells are fixed, and only
        // the URL is looked up.
        switch (index.column()) {
        case 0:
            return QStringLiteral("Waiting");
        case 1:
            return QStringLiteral("0");
        case 2:
            return QString();
        default: {
            const size_t waiting = row - myRunning.size();
            VmURLPtr url;
            if (waiting < myWaitingHead.size()) {
                url = myWaitingHead[waiting];
            } else if (myManager) {
                // Jobs that started since the refresh have left the front of the manager's list.
                const quint64 shift = myManager->LeftWaitingCount() - myLeftWaitingAtRefill;
                if (waiting >= shift && qint64(waiting - shift) <= myManager->GetUBoundOfWaitings()) {
                    url = myManager->GetWaitingUsingIndex(qint32(waiting - shift))->GetURL();
                }
            }
            return url ? url->GetProperty(QStringLiteral("1")) : QString();
        }
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4) {
            return kHeadings[section];
        }
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        // Drops land on the list as a whole.
        return index.isValid() ? QAbstractTableModel::flags(index) : Qt::ItemIsDropEnabled;
    }
    QStringList mimeTypes() const override { return {QStringLiteral("text/plain")}; }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const override {
        // Text drags only, and never drags of local files.
        return data && data->hasText() && !IsLocalFileDrag(data);
    }
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override {
        if (!canDropMimeData(data, action, row, column, parent)) {
            return false;
        }
        // Queueing may show dialogs: it runs after the drop has ended.
        const QString text = data->text();
        // The lambda keeps its own copy of the text and rebuilds a QMimeData from it. It therefore
        // needs nothing from the drag's data once the drop has ended.
        QMetaObject::invokeMethod(
            myWindow,
            [window = myWindow, text] {
                QMimeData copy;
                copy.setText(text);
                window->HandleDroppedItem(&copy);
            },
            Qt::QueuedConnection);
        return true;
    }

private:
    DownloaderWindow* myWindow;
    QPointer<const VmDownloadManager> myManager;
    std::vector<RowTexts> myRunning;
    std::vector<VmURLPtr> myWaitingHead;
    qint32 myWaitingCount = 0;
    quint64 myLeftWaitingAtRefill = 0;
};

// The lower list: only ever grows; each row keeps the texts it had when it was added.
class VmFinishedListModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    void AppendNew(const VmDownloadManager* manager) {
        // Rows already held are kept, and only indices from the current size up to the manager's
        // last finished index are added. A manager with no more finished jobs than rows, or no
        // manager at all, adds nothing and removes nothing.
        const qint32 count = manager ? manager->GetUBoundOfFinished() + 1 : 0;
        if (qint32(myRows.size()) >= count) {
            return;
        }
        beginInsertRows({}, int(myRows.size()), count - 1);
        for (qint32 i = qint32(myRows.size()); i < count; ++i) {
            myRows.push_back(JobRow(*manager->GetFinishedUsingIndex(i)));
        }
        endInsertRows();
    }

    const RowTexts& Row(int row) const { return myRows.at(size_t(row)); }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(myRows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) {
            return {};
        }
        return myRows[size_t(index.row())][size_t(index.column())];
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4) {
            return kHeadings[section];
        }
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        // Only real rows can be dragged. The empty area of the list is neither a drag source nor a
        // drop target.
        return index.isValid() ? QAbstractTableModel::flags(index) | Qt::ItemIsDragEnabled : Qt::NoItemFlags;
    }
    QStringList mimeTypes() const override { return {QStringLiteral("text/plain")}; }
    QMimeData* mimeData(const QModelIndexList& indexes) const override {
        if (indexes.isEmpty()) {
            return nullptr;
        }
        auto* data = new QMimeData;
        // Only the first selected row is used. The drag text is its URL followed by a carriage
        // return.
        data->setText(myRows[size_t(indexes.first().row())][3] + QChar(u'\r'));
        return data;
    }

private:
    std::vector<RowTexts> myRows;
};

DownloaderWindow* DownloaderWindow::Instance() {
    if (!theWindow) {
        theWindow = new DownloaderWindow;
        theWindow->show();
    }
    return theWindow;
}

DownloaderWindow* DownloaderWindow::Existing() {
    return theWindow;
}

DownloaderWindow::DownloaderWindow()
    : QWidget(nullptr, Qt::Tool)
    , myUi(std::make_unique<Ui::DownloaderWindow>())
    , myDownloadManager(VmDownloadHost::Current().GetDownloadManager()) {
    myUi->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    if (!theWindow) {
        theWindow = this;
    }
    // Both models are children of the window and are deleted with it.
    myRunningModel = new VmDownloadListModel(this);
    myFinishedModel = new VmFinishedListModel(this);
    myUi->DownloadsListbox->setModel(myRunningModel);
    myUi->FinishedListBox->setModel(myFinishedModel);
    for (QTreeView* list : {myUi->DownloadsListbox, myUi->FinishedListBox}) {
        list->setColumnWidth(0, 100);
        list->setColumnWidth(1, 100);
        list->setColumnWidth(2, 100);
        list->header()->setStretchLastSection(true);
        // A state like "E-Malformed Address" or a long address is cut: its tool tip shows all of it.
        VmTipCutCells(list);
    }
    myUi->MainChasingArrows->setVisible(false);
    connect(myUi->DownloadsListbox, &QWidget::customContextMenuRequested, this,
            &DownloaderWindow::ShowContextMenu);
    connect(myUi->BevelButton4, &QPushButton::clicked, this, &DownloaderWindow::RevealDownloadFolder);
    myRefreshTimer.setInterval(1000);
    connect(&myRefreshTimer, &QTimer::timeout, this, &DownloaderWindow::UpdateDownloadView);
    // The upper list accepts drops, but the model refuses the insertion indicator and takes drops
    // on the list as a whole.
    SetUpDrop();
    VmStandardEvent::Attach(this);
    // Started last, once the models and the drop setup exist, since each tick reads them.
    myRefreshTimer.start();
}

DownloaderWindow::~DownloaderWindow() = default;

void DownloaderWindow::showEvent(QShowEvent* event) {
    if (!myPositionRestored) {
        myPositionRestored = true;
        VmTools::SetWindowPositionBasedOnPostfix(this, QStringLiteral("DL"));
    }
    QWidget::showEvent(event);
}

void DownloaderWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (isVisible()) {
        VmTools::SaveWindowPositionBasedOnPostfix(this, QStringLiteral("DL"));
    }
}

void DownloaderWindow::SetUpDrop() {
    myUi->DownloadsListbox->setAcceptDrops(true);
    myUi->DownloadsListbox->viewport()->setAcceptDrops(true);
    myUi->DownloadsListbox->setDropIndicatorShown(false);
}

void DownloaderWindow::UpdateDownloadView() {
    // Housekeeping runs after both lists have read the manager, so any change it makes shows at
    // the next tick.
    myRunningModel->Refill(myDownloadManager);
    myUi->MainChasingArrows->setVisible(myDownloadManager && myDownloadManager->GetUBoundOfActives() > 0);
    myFinishedModel->AppendNew(myDownloadManager);
    if (myDownloadManager) {
        myDownloadManager->HouseKeeping();
    }
}

void DownloaderWindow::ShowContextMenu(const QPoint& position) {
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("ContextualMenu1"));
    QAction* stop = menu.addAction(QStringLiteral("Stop All"));
    // exec blocks until the menu closes. It returns null when the menu is dismissed, and nothing
    // runs then.
    if (QAction* chosen = menu.exec(myUi->DownloadsListbox->viewport()->mapToGlobal(position))) {
        if (chosen == stop) {
            HandleCommand(QStringLiteral("Stop All"));
        }
    }
}

void DownloaderWindow::HandleCommand(const QString& command) {
    // Only "Stop All", in any case, is acted on; other commands return without a refresh.
    if (command.compare(QStringLiteral("Stop All"), Qt::CaseInsensitive) != 0) {
        return;
    }
    if (myDownloadManager) {
        myDownloadManager->StopAllDownloads();
    }
    // Refreshed at once, so stopped jobs don't wait for the next tick to show.
    UpdateDownloadView();
}

QString DownloaderWindow::DragTextOfFinishedRow(int row) const {
    // Built through the model's own mimeData, so it matches what a drag carries. The unique_ptr
    // frees it, and a null result gives an empty string.
    std::unique_ptr<QMimeData> data(myFinishedModel->mimeData({myFinishedModel->index(row, 0)}));
    return data ? data->text() : QString();
}

void DownloaderWindow::RevealDownloadFolder() {
    if (const std::optional<QFileInfo> folder = GetTargetFolderItem()) {
        // Nothing is revealed when the preference is empty or its folder is unusable.
        VmDownloadHost::Current().RevealFolder(*folder);
    }
}

void DownloaderWindow::HandleDroppedItem(const QMimeData* data) {
    if (!data || !data->hasText()) {
        return;
    }
    // Each non-empty line is a job of its own.
    const QStringList addresses = VmTools::DroppedLines(VmTools::ConvertDefaultEncoding(data->text()));
    // The folder is checked only after addresses are found, so an empty drop raises no prompts.
    if (addresses.isEmpty() || !HasFolderAfterCheck()) {
        return;
    }
    Queue(addresses);
    UpdateDownloadView();
}

void DownloaderWindow::CheckLocalFolder() {
    const QString key = VmPrefKey::kLocalFolder;
    // An empty preference first shows a message and opens the preferences modally. The preference
    // is then read again, since the user may have set it there.
    if (VmDownloadPrefs::Text(key).isEmpty()) {
        VmShowMessageBox(QStringLiteral("Please select a local folder to save downloaded files.\r\r"
                                        "Without a local folder, Vorl can't save your downloaded files on "
                                        "your system."));
        VmDownloadHost::Current().ShowPreferencesModal();
    }
    const QString path = VmDownloadPrefs::Text(key);
    if (path.isEmpty()) {
        return;
    }
    const QFileInfo folder(path);
    // A relative path counts as missing. Either failure clears the preference, so
    // HasFolderAfterCheck then reports no folder and nothing is queued.
    if (!folder.isAbsolute() || !folder.isDir()) {
        VmShowMessageBox(QStringLiteral("Your local folder doesn't exist (any longer).\r\r"
                                        "Local folder preference value reset."));
        VmDownloadPrefs::SetText(key, QString());
    } else if (!folder.isWritable()) {
        VmShowMessageBox(QStringLiteral("Vorl can't write your local folder.\r\r"
                                        "Local folder preference value reset."));
        VmDownloadPrefs::SetText(key, QString());
    }
}

std::optional<QFileInfo> DownloaderWindow::GetTargetFolderItem() {
    const QString path = VmDownloadPrefs::Text(VmPrefKey::kLocalFolder);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    QFileInfo folder(path);
    if (!folder.isAbsolute() || !folder.isDir() || !folder.isWritable()) {
        return std::nullopt;
    }
    // The subfolder is named "Downloads " plus the date as year-month-day. mkdir returns false
    // when the folder already exists, so success is judged by the isDir check afterwards.
    if (VmDownloadPrefs::Boolean(VmPrefKey::kUseDateNamedSubfolders)) {
        const QDate today = VmDownloadHost::Current().Today();
        const QString name = today.isValid()
                                 ? QStringLiteral("Downloads ") + today.toString(QStringLiteral("yyyy-MM-dd"))
                                 : QStringLiteral("Downloads Date not avail");
        QDir(folder.absoluteFilePath()).mkdir(name);
        folder = QFileInfo(QDir(folder.absoluteFilePath()).filePath(name));
        if (!folder.isDir() || !folder.isWritable()) {
            return std::nullopt;
        }
    }
    return folder;
}

void DownloaderWindow::Queue(const QStringList& addresses) {
    if (!myDownloadManager) {
        return;
    }
    // The folder is looked up once for the whole batch. When it is unusable, the jobs are still
    // added, with an empty optional.
    const std::optional<QFileInfo> folder = GetTargetFolderItem();
    for (const QString& address : addresses) {
        myDownloadManager->AddNewJob(std::make_shared<VmURL>(address), folder);
    }
}

bool DownloaderWindow::HasFolderAfterCheck() {
    // CheckLocalFolder may prompt, open the preferences or clear the preference; the result is
    // read only after it returns.
    CheckLocalFolder();
    if (VmDownloadPrefs::Text(VmPrefKey::kLocalFolder).isEmpty()) {
        VmShowMessageBox(QStringLiteral("Download delayed, since no local folder defined.\r\r"
                                        "Please select a local folder in 'Preferences...' and try again "));
        return false;
    }
    return true;
}

void DownloaderWindow::AppendURL(const VmURLPtr& url) {
    if (!HasFolderAfterCheck()) {
        return;
    }
    if (url && myDownloadManager) {
        // The folder is looked up after the check, so a folder chosen during the check's
        // preferences dialog is used.
        myDownloadManager->AddNewJob(url, GetTargetFolderItem());
    }
    UpdateDownloadView();
}

void DownloaderWindow::AppendURL(const QString& url) {
    // Wrapped into a VmURL and passed on, so the folder check and the refresh run as for any other
    // URL.
    AppendURL(std::make_shared<VmURL>(url));
}

void DownloaderWindow::AppendURL(const QStringList& urls) {
    if (!HasFolderAfterCheck()) {
        return;
    }
    // Unlike the single-URL overload, a list goes through Queue, which reads the target folder
    // once for all addresses.
    Queue(urls);
    UpdateDownloadView();
}
