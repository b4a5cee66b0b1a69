#include "collection_window/WorkplaceWindow.h"

#include "collection_window/SearchTypeChooser.h"
#include "collection_window/VmCategoryListModel.h"
#include "collection_window/VmURLListModel.h"
#include "collection_window/VmWorkplaceHost.h"
#include "collection_window/WorkplaceDrawerWindow.h"
#include "core/TraceWindow.h"
#include "core/VmPrefKeys.h"
#include "core/VmStandardEvent.h"
#include "core/VmTools.h"
#include "model/VmPreferences.h"
#include "model/VmUrlManager.h"
#include "platform/VmBusyCursor.h"
#include "platform/VmScreenFit.h"
#include "platform/VmWindowRegistry.h"
#include "widgets/MenuBar1.h"
#include "widgets/VmAnchors.h"
#include "widgets/VmLayoutFont.h"

#include "ui_WorkplaceWindow.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>
#include <new>
#include <numeric>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString kPositionPostfix = QStringLiteral("WORKP");
const QString kSearchTypeKey = VmPrefKey::kSearchType;
constexpr QSize kLayoutSize(582, 311);
// From about this many links on, showing the collection anew holds the window long enough to be noticed.
constexpr qsizetype kBusyLinks = 10000;

QString SearchTypeLabel(int searchType) {
    switch (searchType) {
    case VmURLListModel::SearchURL:
        return QStringLiteral("URL:");
    case VmURLListModel::SearchTitle:
        return QStringLiteral("Title:");
    case VmURLListModel::SearchTag:
        return QStringLiteral("Tag:");
    default:
        return QString();
    }
}
} // namespace

WorkplaceWindow::WorkplaceWindow(std::unique_ptr<VmUrlManager> store, const QString& siteName,
                                 const VmDocumentBudget& peerBudget)
    : myUi(std::make_unique<Ui::WorkplaceWindow>())
    , myPeerBudget(peerBudget) {
    BuildWindow();
    InitWorkplace(std::move(store), siteName, false);
}

WorkplaceWindow::~WorkplaceWindow() = default;

void WorkplaceWindow::BuildWindow() {
    // The menu bar comes first, so the content keeps the layout's size below it.
    setMenuBar(MenuBar1::Instance()->CreateMenuBar(this));
    myUi->setupUi(this);
    VmUseLayoutFont(this);
    setAttribute(Qt::WA_DeleteOnClose);
    const int menuHeight = menuBar()->sizeHint().height();
    resize(kLayoutSize.width(), kLayoutSize.height() + menuHeight);
    setMinimumSize(515, 170 + menuHeight);
    setMaximumSize(32000, 32000);

    myCategoryModel = new VmCategoryListModel(this);
    myURLModel = new VmURLListModel(this);
    myUi->CatListBox->setModel(myCategoryModel);
    myUi->URLListBox->setModel(myURLModel);
    myUi->URLListBox->setSelectionBehavior(QAbstractItemView::SelectRows);
    QHeaderView* header = myUi->URLListBox->header();
    header->setStretchLastSection(true);
    // The URL column takes what the two others leave, however little that is.
    header->setMinimumSectionSize(16);
    header->setSectionsMovable(false);
    header->resizeSection(0, 50);
    header->resizeSection(1, 200);

    using A = VmAnchors;
    myAnchors = std::make_unique<VmAnchors>(kLayoutSize);
    myAnchors->Tie(myUi->CatListBox, A::Left | A::Top | A::Bottom);
    myAnchors->Tie(myUi->URLListBox, A::Left | A::Top | A::Right | A::Bottom);
    myAnchors->Tie(myUi->SplitterControl, A::Left | A::Top | A::Bottom);
    for (QWidget* control : {myUi->NewSGButton, myUi->DeleteSGButton, myUi->PropertiesSGButton})
        myAnchors->Tie(control, A::Left | A::Bottom);
    myAnchors->Tie(myUi->DebugField, A::Left | A::Bottom);
    for (QWidget* control :
         {static_cast<QWidget*>(myUi->SearchTypeField), static_cast<QWidget*>(myUi->SearchField),
          static_cast<QWidget*>(myUi->NewURLButton), static_cast<QWidget*>(myUi->DeleteURLButton),
          static_cast<QWidget*>(myUi->PropertiesURLButton), static_cast<QWidget*>(myUi->MainChasingArrows)})
        myAnchors->Tie(control, A::Right | A::Bottom);
    myUi->centralwidget->installEventFilter(this);
    // The form's tools drop a lone blank; the label shows one until the search type is set.
    myUi->SearchTypeField->setText(QStringLiteral(" "));

    myUi->CatListBox->installEventFilter(this);
    myUi->URLListBox->installEventFilter(this);
    myUi->SearchTypeField->installEventFilter(this);
    VmStandardEvent::Attach(myUi->SearchField);

    connect(myUi->CatListBox->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (myHandleChangeEvent)
            SelectCategory();
    });
    connect(myUi->URLListBox->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (myHandleChangeEvent)
            UpdateURLSelection();
    });
    connect(myUi->SearchField, &QLineEdit::textChanged, this, [this] { FillURLView(false); });

    // Each button sends its command string.
    const auto send = [this](QToolButton* button, const QString& action) {
        connect(button, &QToolButton::clicked, this, [this, action] { HandleCMAction(action); });
    };
    send(myUi->NewSGButton, QStringLiteral("New Smart Group..."));
    send(myUi->DeleteSGButton, QStringLiteral("Delete"));
    send(myUi->PropertiesSGButton, QStringLiteral("Properties..."));
    send(myUi->NewURLButton, QStringLiteral("New URL..."));
    send(myUi->DeleteURLButton, QStringLiteral("Delete Selected"));
    send(myUi->PropertiesURLButton, QStringLiteral("URL Properties..."));

    MenuBar1::Instance()->BindForWindow(this, QStringLiteral("kLWorkplacekToogleDrawer"), [this] {
        ToogleDrawer();
        return false;
    });
    ConnectCommands();
}

bool WorkplaceWindow::InitWorkplace(std::unique_ptr<VmUrlManager> store, const QString& siteName,
                                    bool withDefaults) {
    if (SaveIfDirty())
        return false;
    if (store) {
        myURLManager = std::move(store);
    } else {
        try {
            myURLManager = std::make_unique<VmUrlManager>(withDefaults);
        } catch (const std::bad_alloc&) {
            myURLManager.reset();
            TraceWindow::Instance()->ShowError(TraceWindow::NoMemoryReason(),
                                               QStringLiteral("Location WW/IW"));
        }
    }
    myIsLocalWorkplace = siteName.isEmpty();
    myRemoteSiteName = siteName;
    // A peer's copy starts empty and is filled when the peer's data arrives.
    if (!myIsLocalWorkplace && myURLManager)
        myURLManager->ReInitClass();
    if (myURLManager)
        myCurrentCategoryName = myURLManager->GetFirstCategoryName();
    SetSearchTypeFieldByID(mySearchType);
    myHandleChangeEvent = true;
    return true;
}

void WorkplaceWindow::Event_Open() {
    if (myOpened)
        return;
    myOpened = true;
    VmWorkplaceHost& host = VmWorkplaceHost::Current();
    if (myIsLocalWorkplace)
        VmTools::SetWindowPositionBasedOnPostfix(this, kPositionPostfix);
    UpdateAllViews();
    myUi->SplitterControl->AssignControls(myUi->CatListBox, 150, myUi->URLListBox, 300);
    myCurrentFocusControl = myUi->CatListBox;
    UpdateButtons();
    if (myIsLocalWorkplace) {
        SetUpDrop();
        host.JoinGroup(this);
    } else {
        host.AddForwarder(this);
    }
    if (VmPreferences* preferences = host.GetPreferences()) {
        mySearchType = preferences->GetProperty(kSearchTypeKey).ToInteger();
        SetSearchTypeFieldByID(mySearchType);
    }
}

void WorkplaceWindow::Event_Close() {
    VmWorkplaceHost& host = VmWorkplaceHost::Current();
    if (myIsLocalWorkplace) {
        host.CloseSharingWindows();
        host.StopSharing(this);
    } else {
        host.RemoveForwarder(this);
    }
}

bool WorkplaceWindow::SaveIfDirty() {
    if (!myIsLocalWorkplace || !myURLManager || !myURLManager->IsDirty())
        return false;
    VmWorkplaceHost& host = VmWorkplaceHost::Current();
    switch (VmAskToSaveChanges(host.GetOpenFI())) {
    case 1:
        // A save that did not happen (file dialog cancelled, write failed) keeps the window and its changes.
        return !host.DoSaveFile();
    case 2:
        return true;
    default:
        return false;
    }
}

void WorkplaceWindow::UpdateAllViews() {
    const VmBusyCursor busy(myURLManager && myURLManager->URLs().size() >= kBusyLinks);
    // Rebuilding the group list selects the current group again, which fills the URL list; it is filled
    // here only when no group was selected, so a refresh reads the collection once.
    // Until the first fill the group list's changes are not handled, and that fill comes first.
    const quint64 fills = myURLFills;
    if (!myHandleChangeEvent)
        UpdateURLView();
    UpdateCategoriesView();
    if (myURLFills == fills)
        UpdateURLView();
    UpdateButtons();
}

void WorkplaceWindow::UpdateButtons() {
    const bool anyURL = IsAnyURLSelected();
    myUi->PropertiesURLButton->setEnabled(anyURL && !IsMultipleURLsSelected());
    myUi->DeleteURLButton->setEnabled(anyURL);
    const bool group = IsSingleSmartGroupSelected();
    myUi->DeleteSGButton->setEnabled(group);
    myUi->PropertiesSGButton->setEnabled(group);
    if (!myIsLocalWorkplace) {
        for (QWidget* button :
             {myUi->NewSGButton, myUi->DeleteSGButton, myUi->NewURLButton, myUi->DeleteURLButton})
            button->setVisible(false);
    }
    setWindowTitle(ComposeTitle());
}

QString WorkplaceWindow::ComposeTitle() const {
    const QString base =
        myIsLocalWorkplace ? QStringLiteral("Collection") : QStringLiteral("Remote collection");
    const int rows = myURLModel->rowCount();
    QString title = rows != 0 ? QString(base + u" : "_s + QString::number(rows) + u" : URLs in Smart Group"_s)
                              : QString(u" "_s + base + u" : Smart Group Empty"_s);
    if (myIsLocalWorkplace) {
        const QString mark =
            myURLManager && myURLManager->IsDirty() ? QStringLiteral(" / unsaved") : QString();
        if (const std::optional<QFileInfo> file = VmWorkplaceHost::Current().GetOpenFI())
            title += u"  [ "_s + file->fileName() + mark + u" ]"_s;
        else
            title += u"  [ unsaved ]"_s;
    } else {
        title += u" @ "_s + myRemoteSiteName;
    }
    return title;
}

void WorkplaceWindow::UpdateCategoriesView() {
    if (VmWorkplaceHost::Current().IsAboutToQuit())
        return;
    // The rebuild collapses every folder; selecting the current group's row raises the list's change, so the
    // group is applied again as if the user had chosen it.
    QString current = myCurrentCategoryName;
    const int row = myCategoryModel->Rebuild(myURLManager.get(), current);
    if (row >= 0)
        myUi->CatListBox->selectionModel()->setCurrentIndex(myCategoryModel->index(row, 0),
                                                            QItemSelectionModel::ClearAndSelect);
    UpdateButtons();
}

void WorkplaceWindow::SelectCategory() {
    const QModelIndexList selected = myUi->CatListBox->selectionModel()->selectedIndexes();
    if (!selected.isEmpty()) {
        myCurrentCategoryName = myCategoryModel->Tag(selected.first());
        UpdateURLView();
        if (myURLModel->rowCount() > 0)
            myUi->URLListBox->selectionModel()->setCurrentIndex(
                myURLModel->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    UpdateButtons();
}

bool WorkplaceWindow::HasCatFolderNamed(const QString& name) const {
    if (myCategoryModel->HasTopRowNamed(name))
        return true;
    // Rows of opened folders count as well.
    const QString folded = name.toCaseFolded();
    for (int top = 0; top < myCategoryModel->rowCount(); ++top) {
        const QModelIndex folder = myCategoryModel->index(top, 0);
        if (!myUi->CatListBox->isExpanded(folder))
            continue;
        for (int child = 0; child < myCategoryModel->rowCount(folder); ++child) {
            if (myCategoryModel->index(child, 0, folder).data().toString().toCaseFolded() == folded)
                return true;
        }
    }
    return false;
}

bool WorkplaceWindow::IsSingleSmartGroupSelected() const {
    const QModelIndexList selected = myUi->CatListBox->selectionModel()->selectedIndexes();
    return !selected.isEmpty() && !myCategoryModel->Tag(selected.first()).endsWith(u'/');
}

void WorkplaceWindow::UpdateURLView() {
    FillURLView(true);
}

void WorkplaceWindow::FillURLView(bool fetch) {
    if (VmWorkplaceHost::Current().IsAboutToQuit())
        return;
    myHandleChangeEvent = false;
    myUi->MainChasingArrows->setVisible(true);
    // Every change of the collection ends in a full refill, so between refills the fetched links stay right
    // and a keystroke only filters them again; a longer search text only narrows what the rows show.
    const QString text = myUi->SearchField->text();
    VmUrlManager* const store = myURLManager.get();
    if (fetch) {
        ++myURLFills;
        myGroupURLs.clear();
        // A group of every link shows the store's own list, read in place: holding a copy of it would make
        // the store copy a million links at the next one added.
        myGroupIsStore = store && store->ListsEveryURL(myCurrentCategoryName);
        if (store && !myGroupIsStore)
            store->GetURLsForCategoryNamed(myCurrentCategoryName, myGroupURLs);
    }
    myUi->URLListBox->selectionModel()->clearSelection();
    const qsizetype considered = myGroupIsStore ? myURLModel->StoreURLsConsidered(*store) : -1;
    const bool sameSearch = text == myRowsSearchText && mySearchType == myRowsSearchType;
    if (considered >= 0 && sameSearch) {
        // Links were only added since the rows were filled: only they are filtered, and their rows appended.
        VmURLListModel::Positions added(size_t(store->URLs().size() - considered));
        std::iota(added.begin(), added.end(), int(considered));
        myURLModel->AppendStoreURLs(
            VmURLListModel::FilterPositions(store->URLs(), text, mySearchType, &added));
    } else {
        // Narrowing reads the rows' positions, which must still be positions in the list filtered now.
        const bool sameList = myGroupIsStore ? considered == store->URLs().size() : !fetch;
        const VmURLListModel::Positions* within = nullptr;
        if (sameList && !fetch && !myRowsSearchText.isEmpty() && mySearchType == myRowsSearchType &&
            myURLModel->RowPositions() && text.toCaseFolded().contains(myRowsSearchText.toCaseFolded()))
            within = &*myURLModel->RowPositions();
        const VmURLList& group = myGroupIsStore ? store->URLs() : myGroupURLs;
        std::optional<VmURLListModel::Positions> rows =
            VmURLListModel::FilterPositions(group, text, mySearchType, within);
        if (myGroupIsStore)
            myURLModel->SetStoreURLs(*store, std::move(rows));
        else
            myURLModel->SetURLs(myGroupURLs, std::move(rows));
    }
    myRowsSearchText = text;
    myRowsSearchType = mySearchType;
    myUi->URLListBox->selectionModel()->clearSelection();
    // The refill's own selection changes are not handled, but the drawer follows the selection it leaves:
    // it would otherwise go on showing a link the list no longer holds, or one the collection lost.
    UpdateURLSelection();
    myUi->MainChasingArrows->setVisible(false);
    myHandleChangeEvent = true;
}

QList<QPair<int, int>> WorkplaceWindow::SelectedRowRanges() const {
    QList<QPair<int, int>> ranges;
    const QItemSelection selection = myUi->URLListBox->selectionModel()->selection();
    for (const QItemSelectionRange& range : selection) {
        if (!range.parent().isValid())
            ranges.append({range.top(), range.bottom()});
    }
    std::sort(ranges.begin(), ranges.end());
    // A selection may hold overlapping ranges (one per column or per click); merge them.
    QList<QPair<int, int>> merged;
    for (const auto& range : std::as_const(ranges)) {
        if (!merged.isEmpty() && range.first <= merged.last().second + 1)
            merged.last().second = std::max(merged.last().second, range.second);
        else
            merged.append(range);
    }
    return merged;
}

int WorkplaceWindow::ListIndex() const {
    const auto ranges = SelectedRowRanges();
    return ranges.isEmpty() ? -1 : ranges.first().first;
}

int WorkplaceWindow::SelCount() const {
    int count = 0;
    for (const auto& range : SelectedRowRanges())
        count += range.second - range.first + 1;
    return count;
}

bool WorkplaceWindow::IsURLSelected() const {
    return ListIndex() != -1;
}

bool WorkplaceWindow::IsAnyURLSelected() const {
    return myUi->URLListBox->selectionModel()->hasSelection();
}

bool WorkplaceWindow::IsMultipleURLsSelected() const {
    return SelCount() > 1;
}

bool WorkplaceWindow::IsAnySelectedURLDownloadable() const {
    const auto ranges = SelectedRowRanges();
    for (auto range = ranges.rbegin(); range != ranges.rend(); ++range) {
        for (int row = range->second; row >= range->first; --row) {
            if (myURLModel->URLAt(row)->IsDownloadable())
                return true;
        }
    }
    return false;
}

VmURLPtr WorkplaceWindow::GetSelectedURL() const {
    const auto ranges = SelectedRowRanges();
    return ranges.isEmpty() ? nullptr : myURLModel->URLAt(ranges.last().second);
}

void WorkplaceWindow::SetSearchTypeFieldByID(int searchType) {
    const QString label = SearchTypeLabel(searchType);
    if (!label.isEmpty())
        myUi->SearchTypeField->setText(label);
}

void WorkplaceWindow::ChooseSearchType() {
    QPointer<SearchTypeChooser> chooser = SearchTypeChooser::Instance();
    chooser->hide();
    chooser->SetRadioTextField(2, QStringLiteral("Tag:"));
    chooser->SetRadioTextField(1, QStringLiteral("Title:"));
    chooser->SetRadioTextField(0, QStringLiteral("URL:"));
    chooser->SetDeafultRadio(mySearchType);
    const QPointer<WorkplaceWindow> self = this;
    chooser->ShowModalWithin(this);
    // While the sheet waited, the program may have closed the window, and the sheet with it.
    const int chosen = chooser ? chooser->GetSelectedID() : -1;
    if (chooser)
        chooser->close();
    // Closing the sheet without a click (Escape, the window manager) keeps the search type.
    if (!self || chosen < 0)
        return;
    SetSearchTypeFieldByID(chosen);
    mySearchType = chosen;
    if (VmPreferences* preferences = VmWorkplaceHost::Current().GetPreferences())
        preferences->SetProperty(kSearchTypeKey, VmValue(qint32(chosen)));
    UpdateURLView();
}

void WorkplaceWindow::UpdateURLSelection() {
    const VmURLPtr url = IsAnyURLSelected() ? GetSelectedURL() : nullptr;
    if (myDrawerWindow)
        myDrawerWindow->ShowURL(url.get());
    UpdateButtons();
}

WorkplaceDrawerWindow* WorkplaceWindow::DrawerWindow() const {
    return myDrawerWindow;
}

void WorkplaceWindow::ToogleDrawer() {
    if (myDrawerWindow) {
        myDrawerWindow->close();
        myDrawerWindow = nullptr;
        return;
    }
    myDrawerWindow = new WorkplaceDrawerWindow(this);
    myDrawerWindow->hide();
    VmWindowRegistry::SetDrawerPlacement(myDrawerWindow, [this] { PlaceDrawer(); });
    PlaceDrawer();
    myDrawerWindow->show();
    UpdateURLSelection();
}

void WorkplaceWindow::PlaceDrawer() {
    // The drawer follows the window's height, less 16, keeps to the side of the window that the screen has
    // room for and stays on the screen. Where the screen has no room around the window it covers part of the
    // URL list's rows, never a control: the buttons, the fields, the menus, the Smart Group list, the scroll
    // bars. Where the rows are too low for it, it covers the least of them; the column headings before them.
    if (!myDrawerWindow)
        return;
    const QTableView* list = myUi->URLListBox;
    const auto onScreen = [](const QWidget* widget, const QRect& rect) {
        return QRect(widget->mapToGlobal(rect.topLeft()), rect.size());
    };
    VmDrawerCover cover;
    QMenuBar* menus = menuBar();
    const QList<QAction*> titles = menus->actions();
    for (QAction* title : titles) {
        if (title->isVisible())
            cover.controls.append(onScreen(menus, menus->actionGeometry(title)));
    }
    const QList<QWidget*> children = centralWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (const QWidget* child : children) {
        if (child != list && child->isVisibleTo(this))
            cover.controls.append(onScreen(centralWidget(), child->geometry()));
    }
    // The vertical scroll bar's place is kept free while the list is too short to show it, so that the bar
    // does not come up under the drawer as the list grows (a search cleared, URLs added).
    const QScrollBar* vertical = list->verticalScrollBar();
    QRect verticalPlace;
    if (vertical->isVisibleTo(this)) {
        verticalPlace = onScreen(vertical, vertical->rect());
    } else {
        // Where the list would put it: at the right edge inside its frame, its width the bar's own.
        QRect inside = list->contentsRect();
        if (list->horizontalScrollBar()->isVisibleTo(this))
            inside.setBottom(inside.bottom() - list->horizontalScrollBar()->height());
        inside.setLeft(inside.right() + 1 - vertical->sizeHint().width());
        verticalPlace = onScreen(list, inside);
    }
    cover.controls.append(verticalPlace);
    if (const QScrollBar* horizontal = list->horizontalScrollBar(); horizontal->isVisibleTo(this))
        cover.controls.append(onScreen(horizontal, horizontal->rect()));
    if (list->horizontalHeader()->isVisibleTo(this))
        cover.lesser.append(onScreen(list->horizontalHeader(), list->horizontalHeader()->rect()));
    cover.rows = onScreen(list->viewport(), list->viewport()->rect());
    cover.rows.setRight(std::min(cover.rows.right(), verticalPlace.left() - 1));
    myDrawerWindow->setGeometry(
        VmDrawerGeometry(myDrawerWindow, this, centralWidget()->height() - 16, cover));
}

bool WorkplaceWindow::IsFrontWindow() const {
    return VmStandardEvent::IsFrontWindow(this);
}

bool WorkplaceWindow::CatListBox_KeyDown(QKeyEvent* event) {
    if (!IsFrontWindow())
        return false;
    if (VmStandardEvent::GetKeyCmd(VmStandardEvent::KeyText(event), event->modifiers()) !=
        VmStandardEvent::kDelete)
        return false;
    if (IsSingleSmartGroupSelected() && myIsLocalWorkplace)
        HandleCMAction(QStringLiteral("Delete"));
    return true;
}

bool WorkplaceWindow::URLListBox_KeyDown(QKeyEvent* event) {
    const int command = VmStandardEvent::GetKeyCmd(VmStandardEvent::KeyText(event), event->modifiers());
    // Copy takes the selected rows' URLs, never the text of the cell that happened to be clicked (a title,
    // or nothing from the icon column, which would empty the clipboard).
    if (command == VmStandardEvent::kCopy) {
        CopySelectedURLs();
        return true;
    }
    if (!IsFrontWindow())
        return false;
    switch (command) {
    case VmStandardEvent::kDelete:
        if (IsURLSelected() && myIsLocalWorkplace) {
            HandleCMAction(QStringLiteral("Delete Selected"));
            UpdateButtons();
        }
        return true;
    case VmStandardEvent::kSelectAll:
        SelectAllURLs();
        return true;
    default:
        return false;
    }
}

void WorkplaceWindow::CopySelectedURLs() const {
    QStringList addresses;
    const VmURLList urls = SelectedURLsFromBottom();
    for (auto url = urls.crbegin(); url != urls.crend(); ++url)
        addresses.append((*url)->GetProperty(u"1"_s));
    if (!addresses.isEmpty())
        QGuiApplication::clipboard()->setText(addresses.join(u'\n'));
}

void WorkplaceWindow::SelectAllURLs() {
    // One range for every row; the drawer keeps what it showed.
    myHandleChangeEvent = false;
    const int rows = myURLModel->rowCount();
    if (rows > 0)
        myUi->URLListBox->selectionModel()->select(
            QItemSelection(myURLModel->index(0, 0), myURLModel->index(rows - 1, 2)),
            QItemSelectionModel::ClearAndSelect);
    myHandleChangeEvent = true;
    UpdateButtons();
}

bool WorkplaceWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == myUi->centralwidget && event->type() == QEvent::Resize) {
        myAnchors->Resize(myUi->centralwidget->size());
    } else if (watched == myUi->CatListBox || watched == myUi->URLListBox) {
        if (event->type() == QEvent::FocusIn) {
            myCurrentFocusControl = static_cast<QWidget*>(watched);
        } else if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            return watched == myUi->CatListBox ? CatListBox_KeyDown(key) : URLListBox_KeyDown(key);
        }
    } else if (watched == myUi->URLListBox->viewport() && event->type() == QEvent::MouseButtonPress &&
               static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        // A contextual click offers the commands for the rows already selected and goes no further: the
        // menu follows from the context-menu event, and the selection stays as it was.
        return true;
    } else if (watched == myUi->CatListBox->viewport() && event->type() == QEvent::MouseButtonPress) {
        // The Smart Group menu is the one for the row selected when the click came; the click then goes on to
        // the list as an ordinary one and may select another row before the menu opens.
        const auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() == Qt::RightButton)
            myPressedSGMenu.emplace(press->position().toPoint(),
                                    SGMenuCaptions(IsSingleSmartGroupSelected()));
        else
            myPressedSGMenu.reset();
    } else if (watched == myUi->SearchTypeField) {
        QFont font = myUi->SearchTypeField->font();
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::Leave:
            font.setBold(event->type() == QEvent::Enter);
            myUi->SearchTypeField->setFont(font);
            break;
        case QEvent::MouseButtonPress: {
            // Should the window go while the chooser is up, the press goes nowhere either.
            const QPointer<QObject> label = watched;
            ChooseSearchType();
            return !label;
        }
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void WorkplaceWindow::keyPressEvent(QKeyEvent* event) {
    const QString key = VmStandardEvent::KeyText(event);
    if (!IsFrontWindow() || VmStandardEvent::GetKeyCmd(key, event->modifiers()) != VmStandardEvent::kClose) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    // The question runs an event loop of its own, in which the window may go.
    const QPointer<WorkplaceWindow> self = this;
    if (SaveIfDirty() || !self) {
        event->accept();
        return;
    }
    // The key asked already; the close that follows does not ask a second time.
    CloseAsked([this, event] {
        if (!VmStandardEvent::HandleStandardEvent(this, event))
            QMainWindow::keyPressEvent(event);
    });
}

void WorkplaceWindow::closeEvent(QCloseEvent* event) {
    if (!MayClose()) {
        event->ignore();
        return;
    }
    Event_Close();
    event->accept();
}

void WorkplaceWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (myOpened && myIsLocalWorkplace)
        VmTools::SaveWindowPositionBasedOnPostfix(this, kPositionPostfix);
    PlaceDrawer();
}

void WorkplaceWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    PlaceDrawer();
}
