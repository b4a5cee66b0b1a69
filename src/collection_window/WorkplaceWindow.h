#pragma once

#include "collection_window/VmWorkplace.h"
#include "model/VmUrlManager.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>
#include <optional>
#include <utility>

class QItemSelection;
class QLabel;
class QMenu;
class QMimeData;
class VmAnchors;
class VmCategoryListModel;
class VmURL;
class VmURLListDragDrop;
class VmURLListModel;
class WorkplaceDrawerWindow;

namespace Ui {
class WorkplaceWindow;
}

// The collection window: one collection shown as its Smart Groups (left) and the URLs the selected group
// matches, narrowed by the search field (right). A local window shows and saves the user's own collection; a
// remote one shows a copy of a peer's shared collection, never saves and hides the buttons that add or
// delete. Every command runs through HandleCMAction.
class WorkplaceWindow : public QMainWindow, public VmWorkplace {
    Q_OBJECT
public:
    // A window bound to the store (a new one without default content when none is given); local when the
    // site name is empty. A remote window reads its peer's texts within `peerBudget`.
    explicit WorkplaceWindow(std::unique_ptr<VmUrlManager> store = nullptr,
                             const QString& siteName = QString(),
                             const VmDocumentBudget& peerBudget = VmDocumentBudget::Network());
    ~WorkplaceWindow() override;

    QWidget* Window() override { return this; }
    VmUrlManager* GetURLManager() override { return myURLManager.get(); }
    // Offers to save unsaved changes, then binds the window to the store (a new one when none is given).
    // False, changing nothing, when the user cancelled. Refreshes no view.
    bool InitWorkplace(std::unique_ptr<VmUrlManager> store, const QString& siteName,
                       bool withDefaults) override;
    // True when the user cancelled, or chose to save and nothing was saved: the caller must stop.
    bool SaveIfDirty() override;
    bool IsLocalWorkplace() const override { return myIsLocalWorkplace; }
    const QString& RemoteSiteName() const { return myRemoteSiteName; }
    // What a remote window says over its list about its peer's collection: nothing once it is shown, that
    // it is on its way, that it did not come, or that it came too large to be read.
    enum class RemoteState { Shown, Loading, Unavailable, TooLarge };
    void SetRemoteState(RemoteState state);
    // A remote window that has shown its peer's collection keeps it: a later request for the same peer,
    // made by another window, is none of its business.
    bool ShowsPeerCollection() const { return myPeerCollectionShown; }
    // The window's opening work; runs once, after the application's own start-up.
    void Event_Open() override;

    void UpdateAllViews() override;
    void UpdateButtons();
    void UpdateCategoriesView();
    void UpdateURLView();
    // Shows the selected URL in the drawer, then updates buttons and title.
    void UpdateURLSelection();
    // Carries out the command an action string names (compared without regard to case); any other text does
    // nothing. Buttons, keys, menus, the drawer and peer notifications all come through here.
    void HandleCMAction(const QString& action) override;
    void ToogleDrawer();

    // Opens the URL of a URL-list row with the system, first asking for the value of a bracketed
    // placeholder; nothing for a row that does not exist.
    void OpenURL(int row);
    // The page analyser on the first selected row.
    void StartDiscover();
    // The Smart Group editor on the group of that name, or on a new group for an empty name.
    void EditCategory(const QString& name);

    // The contextual menus, built from the selection and opened at the pointer.
    void FillURL_CMM();
    void FillSG_CMM(const QPoint& at = {});
    // Their captions, "-" for a separator: the URL menu for the record of the first selected row (null for
    // none), the Smart Group menu with or without a group row (not a folder row) selected.
    static QStringList URLMenuCaptions(const VmURL* deciding);
    static QStringList SGMenuCaptions(bool groupRowSelected);
    QMenu* SharedCMM() const { return mySharedCMM; }

    // Drops of text and files on the URL list, taken by local windows once SetUpDrop has run.
    void SetUpDrop();
    void HandleDroppedItem(const QMimeData* data);
    // What a row dragged out of the URL list carries; the caller owns it.
    QMimeData* URLListBox_DragRow(int row) const;

    // Smart Group list.
    bool HasCatFolderNamed(const QString& name) const;
    void SelectCategory();
    bool IsSingleSmartGroupSelected() const;
    const QString& CurrentCategoryName() const { return myCurrentCategoryName; }

    // URL list selection; the rows are examined as sets of ranges, never one by one.
    bool IsURLSelected() const override;
    bool IsAnyURLSelected() const;
    bool IsMultipleURLsSelected() const;
    bool IsAnySelectedURLDownloadable() const;
    // The record of the selected row nearest the end; null for none.
    std::shared_ptr<VmURL> GetSelectedURL() const;
    // The lowest selected row, -1 for none.
    int ListIndex() const;
    int SelCount() const;

    void SetSearchTypeFieldByID(int searchType);
    int SearchType() const { return mySearchType; }
    // Asks for a new search type with the chooser, stores it and refilters.
    void ChooseSearchType();

    QWidget* CurrentFocusControl() const { return myCurrentFocusControl; }
    WorkplaceDrawerWindow* DrawerWindow() const;
    VmCategoryListModel* CategoryModel() const { return myCategoryModel; }
    VmURLListModel* URLModel() const { return myURLModel; }

Q_SIGNALS:
    // A remote window has read its peer's texts: shown says whether it now shows them or says that they
    // did not come.
    void PeerTextsRead(bool shown);

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildWindow();
    // Refills the URL list; `fetch` false reuses the current group's links when only the search changed.
    void FillURLView(bool fetch);
    void Event_Close();
    bool CatListBox_KeyDown(QKeyEvent* event);
    bool URLListBox_KeyDown(QKeyEvent* event);
    void SelectAllURLs();
    // The selected rows' URLs onto the clipboard, one a line, top to bottom; nothing with no row selected.
    void CopySelectedURLs() const;
    // The commands' own wiring: contextual menus, double click, rows dragged out.
    void ConnectCommands();
    void SetUpDrag();
    void OpenCMM(const QStringList& captions);
    void ReloadFromPeer();
    void NewURL();
    void EditSelectedURL();
    void ShowSelectedMediaProperties();
    // The records of the selected rows, from the last row to the first.
    VmURLList SelectedURLsFromBottom() const;
    void DeleteSelectedURLs();
    void CopySelectedToDownloads();
    bool IsFrontWindow() const;
    void PlaceDrawer();
    QString ComposeTitle() const;
    // The selected URL rows as sorted, disjoint [first, last] pairs.
    QList<QPair<int, int>> SelectedRowRanges() const;

    std::unique_ptr<Ui::WorkplaceWindow> myUi;
    std::unique_ptr<VmAnchors> myAnchors;
    VmCategoryListModel* myCategoryModel = nullptr;
    VmURLListModel* myURLModel = nullptr;

    std::unique_ptr<VmUrlManager> myURLManager;
    QString myCurrentCategoryName;
    QPointer<QWidget> myCurrentFocusControl;
    bool myIsLocalWorkplace = true;
    QString myRemoteSiteName;
    QPointer<WorkplaceDrawerWindow> myDrawerWindow;
    qint32 mySearchType = 0;
    bool myHandleChangeEvent = false;

    // The current group's links as last fetched (nothing when the group lists the store's own list, read in
    // place), and the search the rows were filtered by.
    VmURLList myGroupURLs;
    bool myGroupIsStore = false;
    QString myRowsSearchText;
    int myRowsSearchType = 0;
    // How often the URL list was filled from the store, so a refresh can tell whether the group list's
    // rebuild has filled it already.
    quint64 myURLFills = 0;

    QMenu* mySharedCMM = nullptr;
    // The Smart Group menu as the selection stood when a contextual click arrived, before the list took the
    // click and moved its selection, with where the click came; the context-menu request that follows the
    // press at that point opens it, and a request from elsewhere (the keyboard) drops it.
    std::optional<std::pair<QPoint, QStringList>> myPressedSGMenu;
    VmURLListDragDrop* myDragDrop = nullptr;
    QLabel* myRemoteStatus = nullptr;
    QWidget* myRemoteBusy = nullptr;
    // The reading of a peer's texts that runs, if any.
    QObject* myPeerReading = nullptr;
    const VmDocumentBudget myPeerBudget;
    // The limit of myPeerBudget the peer's texts broke, said while the state is TooLarge.
    VmDocumentRefusal myRemoteRefusal;
    bool myPeerCollectionShown = false;

    bool myOpened = false;
};
