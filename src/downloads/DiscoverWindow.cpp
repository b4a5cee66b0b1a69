/*
 * Runs the page analyser. The URL field feeds VmDiscoverEngine::Fetch, and the engine's signals
 * drive the status text, the status picture, the page being fetched and, after each analysed page,
 * the list. The list's model shows the engine's link table, and the check marks live in that
 * table. The select popup marks rows in bulk. The action menu copies the marked links to the
 * default collection window or to the downloader, or appends them to the engine's queue of pages
 * to analyse. When a server wants credentials, the engine's authenticator asks through the
 * download host and reads the answer right after that call returns. One window is tracked by a
 * static QPointer; it is deleted on close and keeps its position under its postfix.
 */
#include "downloads/DiscoverWindow.h"

#include "collection_window/GeneralProgressWindow.h"
#include "collection_window/VmWorkplaceHost.h"
#include "collection_window/WorkplaceWindow.h"
#include "core/VmStandardEvent.h"
#include "core/VmTools.h"
#include "downloads/DownloaderWindow.h"
#include "downloads/VmDownloadHost.h"
#include "model/VmUrlManager.h"
#include "ui_DiscoverWindow.h"
#include "widgets/VmListView.h"
#include "widgets/VmShortText.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QStringMatcher>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Emptied when the window, deleted on close, goes away, so Instance then builds a new one.
QPointer<DiscoverWindow> theDiscover;

const QString kPostfix = u"DIW"_s;

// The selection filters and the link texts they look for.
const QList<std::pair<QString, QString>>& Filters() {
    // Each pattern string is split at commas, and each piece is matched anywhere in a link,
    // ignoring case. So ".htm" also marks ".html" links. FillSelectMenu depends on this order
    // through a fixed index.
    static const QList<std::pair<QString, QString>> filters = {
        {u"Mac Downloads"_s, u".sit,.dmg,.bin,.hqx"_s},
        {u"HTML Files"_s, u".html,.htm"_s},
        {u"Images"_s, u".gif,.jpg,.jpeg,.tiff,.tif,.png,.bmp,.tar"_s},
        {u"Media Files"_s, u".wmf,.mov"_s},
        {u"PDF Files"_s, u".pdf"_s},
        {u"PHP Scripts"_s, u".php,.php3,.php4,.php5"_s},
        {u"Email Links"_s, u"mailto:"_s},
        {u"Chat"_s, u"aim:"_s},
    };
    return filters;
}

} // namespace

DiscoverWindow* DiscoverWindow::Instance() {
    if (!theDiscover) {
        theDiscover = new DiscoverWindow;
    }
    return theDiscover;
}

DiscoverWindow* DiscoverWindow::Existing() {
    return theDiscover;
}

DiscoverWindow::DiscoverWindow(VmDiscoverEngine::StallLimit stallLimit)
    : myUi(std::make_unique<Ui::DiscoverWindow>())
    , myEngine(stallLimit) {
    myUi->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // Only the first window takes the slot. Windows built directly, for example with another stall
    // limit, stay out of Instance and Existing.
    if (!theDiscover) {
        theDiscover = this;
    }
    myUi->URLsListbox->setModel(&myList);
    myUi->URLsListbox->setColumnWidth(0, 30);
    VmTipCutCells(myUi->URLsListbox);
    myUi->BevelButton1->setIcon(QIcon(u":/images/201-reload18.svg"_s));
    ShowPicture(VmDiscoverEngine::Picture::Activity);
    FillSelectMenu();
    // No entry shows as chosen until the user activates one.
    myUi->SelectPopup->setCurrentIndex(-1);
    FillActionCM();
    VmStandardEvent::Attach(this);

    // A narrow window cuts the status: its tool tip holds it whole.
    VmFitToolTip(myUi->MessageField);
    connect(&myEngine, &VmDiscoverEngine::StatusChanged, this, [this](const QString& status) {
        myUi->MessageField->setText(status);
        myUi->MessageField->setToolTip(status);
    });
    connect(&myEngine, &VmDiscoverEngine::PictureChanged, this, &DiscoverWindow::ShowPicture);
    connect(&myEngine, &VmDiscoverEngine::QueuedPageStarting, this,
            [this](const QString& url) { myUi->URLField->setText(url); });
    connect(&myEngine, &VmDiscoverEngine::PageAnalysed, this, &DiscoverWindow::RefillList);
    // Nothing runs after a failed fetch, so nothing may look busy; the status says what happened.
    connect(&myEngine, &VmDiscoverEngine::FetchFailed, myUi->MainChasingArrows, &QWidget::hide);
    myEngine.SetAuthenticator([this](QString& user, QString& password) {
        // Reset before asking, so a dialog shut by its close box, which sends no answer, makes the
        // engine give up. Any name and password stored from an earlier answer are still handed
        // back, with false.
        myContinueAuthorize = false;
        VmDownloadHost::Current().AskForAuthorization(this);
        user = myUserID;
        password = myPassword;
        return myContinueAuthorize;
    });
    // The list's model has already set the row's mark in the link table.
    connect(&myList, &VmLinkListModel::RowChecked, this, &DiscoverWindow::UpdateViewAll);
    connect(myUi->URLsListbox->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &DiscoverWindow::UpdateViewAll);
    connect(myUi->SelectPopup, &QComboBox::textActivated, this, &DiscoverWindow::HandleSpecificSelection);
    connect(myUi->BevelButton1, &QToolButton::clicked, this, &DiscoverWindow::StartDiscovery);
}

DiscoverWindow::~DiscoverWindow() = default;

void DiscoverWindow::SetURL(const QString& url) {
    myUi->URLField->setText(url);
}

void DiscoverWindow::StartDiscovery() {
    setWindowTitle(u"Analyse "_s + myUi->URLField->text());
    // No rows are shown until the engine reports the page analysed. AddDiscovery skips this step,
    // so the rows already shown stay.
    myList.ShowRows(0);
    Fetch();
}

void DiscoverWindow::AddDiscovery() {
    Fetch();
}

void DiscoverWindow::Fetch() {
    // Stays disabled until UpdateViewAll counts at least one marked row after the list refills.
    myUi->ActionBevel->setEnabled(false);
    myUi->MainChasingArrows->setVisible(true);
    myEngine.Fetch(myUi->URLField->text());
}

void DiscoverWindow::RefillList() {
    myUi->MainChasingArrows->setVisible(false);
    // The list shows as many rows as the link table holds, which includes links from pages
    // analysed earlier in this window.
    myList.ShowRows(myEngine.Links().Count());
    myUi->SelectPopup->setEnabled(myList.Rows() > 0);
    UpdateViewAll();
}

void DiscoverWindow::ShowPicture(VmDiscoverEngine::Picture picture) {
    static const QString names[] = {u":/images/214-Wemtugb16.svg"_s, u":/images/215-Wemtugg16.svg"_s,
                                    u":/images/213-Wemtugr16.svg"_s};
    // The picture's enum value indexes the array, so the three names must follow the enum's order.
    myUi->StatusIconCanvas->setPixmap(QIcon(names[int(picture)]).pixmap(16, 16));
    // Drawn now, so that a picture that stands only for a flash is seen whatever the event loop does next.
    myUi->StatusIconCanvas->repaint();
}

void DiscoverWindow::UpdateViewAll() {
    const int count = GetCheckedCount();
    myUi->SelectionMessageField->setText(count < 1 ? QString()
                                                   : QString::number(count) + u" URL(s) selected"_s);
    myUi->ActionBevel->setEnabled(count >= 1);
    // The bracketed number counts pages still queued for analysis, not links.
    const qsizetype waiting = myEngine.Queue().size();
    myUi->NumberLeftField->setText(waiting == 0 ? QString() : u"["_s + QString::number(waiting) + u"]"_s);
}

void DiscoverWindow::SetCheckedState(const QString& link, bool checked) {
    myEngine.Links().SetChecked(link, checked);
}

int DiscoverWindow::GetCheckedCount() const {
    return int(myList.CheckedCount());
}

QStringList DiscoverWindow::CheckedLinks() const {
    QStringList links;
    const VmLinkTable& table = myEngine.Links();
    // Only rows the list currently shows are read, even if the table holds further marked entries.
    for (qsizetype row = 0; row < myList.Rows(); ++row) {
        if (table.IsCheckedAt(row)) {
            links.append(table.LinkAt(row));
        }
    }
    return links;
}

// The filters set the rows' marks in the table directly, so a later refill of the list shows them as well.
void DiscoverWindow::SetSelectStateAll(bool state) {
    myList.SetAllChecked(state);
    UpdateViewAll();
}

void DiscoverWindow::SetSelectStateBasedOnPattern(const QString& patterns) {
    // Example: ".php,.php3" gives two matchers. A link "a.PHP3?x=1" contains both, and one is
    // enough to mark it.
    std::vector<QStringMatcher> entries;
    for (const QString& entry : patterns.split(u',')) {
        entries.emplace_back(entry, Qt::CaseInsensitive);
    }
    myList.SetCheckedWhere([&entries](const QString& link) {
        return std::any_of(entries.cbegin(), entries.cend(),
                           [&link](const QStringMatcher& entry) { return entry.indexIn(link) >= 0; });
    });
    UpdateViewAll();
}

void DiscoverWindow::FillSelectMenu() {
    QComboBox* popup = myUi->SelectPopup;
    popup->clear();
    popup->addItems({u"Select all"_s, u"Deselect all"_s});
    popup->insertSeparator(popup->count());
    for (qsizetype i = 0; i < Filters().size(); ++i) {
        // Index 6 is "Email Links" in Filters, so a separator sets the two scheme filters apart
        // from the file-type ones. Reordering Filters means changing this number.
        if (i == 6) {
            popup->insertSeparator(popup->count());
        }
        popup->addItem(Filters()[i].first);
    }
}

void DiscoverWindow::HandleSpecificSelection(const QString& item) {
    if (item.compare(u"Select all"_s, Qt::CaseInsensitive) == 0) {
        SetSelectStateAll(true);
        return;
    }
    if (item.compare(u"Deselect all"_s, Qt::CaseInsensitive) == 0) {
        SetSelectStateAll(false);
        return;
    }
    for (const auto& [name, patterns] : Filters()) {
        if (item.compare(name, Qt::CaseInsensitive) == 0) {
            SetSelectStateBasedOnPattern(patterns);
            return;
        }
    }
}

void DiscoverWindow::FillActionCM() {
    auto* menu = new QMenu(this);
    const QStringList captions = {u"Copy selected to collection"_s, u"Copy selection to Download Manager"_s,
                                  QString(), u"Discover Seletected"_s};
    for (int i = 0; i < captions.size(); ++i) {
        if (captions[i].isEmpty()) {
            menu->addSeparator();
            continue;
        }
        // The captured index counts the separator too, so the entries fire 0, 1 and 3, the values
        // HandleCMAction tests.
        menu->addAction(captions[i], this, [this, i] { HandleCMAction(i); });
    }
    myUi->ActionBevel->setMenu(menu);
}

void DiscoverWindow::HandleCMAction(int index) {
    if (index == 0) {
        AddNewLinksToWorkplace(myUi->URLField->text());
        return;
    }
    // Index 2 is the separator's slot and never fires.
    if (index != 1 && index != 3) {
        return;
    }
    const QStringList links = CheckedLinks();
    // The downloader may ask for its folder, and in that question's loop the sheet may go.
    const QPointer<GeneralProgressWindow> progress = ShowProgressSheet(int(links.size()));
    QStringList downloads;
    for (const QString& link : links) {
        auto url = std::make_shared<VmURL>(link);
        // Links whose property "1" is empty, or that are not downloadable, are neither queued nor
        // sent, and they do not advance the sheet.
        if (url->GetProperty(u"1"_s).isEmpty() || !url->IsDownloadable()) {
            continue;
        }
        if (index == 3) {
            // The engine fetches queued pages in turn; QueuedPageStarting shows each one in the
            // URL field as it begins.
            myEngine.Queue().append(url);
        } else {
            downloads.append(link);
        }
        progress->Advance();
    }
    if (!downloads.isEmpty()) {
        // Sent in one call after the loop, so the downloader runs its folder check once for the
        // whole batch.
        DownloaderWindow::Instance()->AppendURL(downloads);
    }
    if (progress) {
        progress->close();
    }
}

void DiscoverWindow::AddNewLinksToWorkplace(const QString& pageURL) {
    const QWidgetList windows = QApplication::topLevelWidgets();
    // Any open WorkplaceWindow allows the copy, but the links go to the default workplace, which
    // may be another window.
    const bool collectionOpen = std::any_of(windows.cbegin(), windows.cend(), [](const QWidget* window) {
        return qobject_cast<const WorkplaceWindow*>(window) != nullptr;
    });
    if (!collectionOpen) {
        return;
    }
    // The default collection window, not only a local one: with just a peer's window open the links still
    // land in a collection the user can see.
    WorkplaceWindow* workplace = VmWorkplaceHost::Current().DefaultWorkplace();
    VmUrlManager* collection = workplace ? workplace->GetURLManager() : nullptr;
    if (!collection) {
        return;
    }
    const QStringList links = CheckedLinks();
    GeneralProgressWindow* progress = ShowProgressSheet(int(links.size()));
    for (const QString& link : links) {
        // AppendUrlIfNew does not add a duplicate, yet the lookup still finds the existing entry.
        // Its property "2" is then overwritten with this page's URL.
        collection->AppendUrlIfNew(link);
        if (VmURLPtr url = collection->GetUrlUsingURL(link)) {
            url->SetProperty(u"2"_s, pageURL);
            progress->Advance();
        }
    }
    // The sheet is closed before the collection view refreshes, so the refresh runs without the
    // sheet blocking the window.
    progress->close();
    workplace->UpdateURLView();
}

GeneralProgressWindow* DiscoverWindow::ShowProgressSheet(int maximum) {
    // Instance hands out one shared progress window. Reparenting makes it a sheet of this window,
    // modal to this window only.
    GeneralProgressWindow* progress = GeneralProgressWindow::Instance();
    progress->setParent(this, Qt::Sheet);
    progress->setWindowModality(Qt::WindowModal);
    progress->SetMax(maximum);
    progress->show();
    return progress;
}

QString DiscoverWindow::AuthorizationURL() const {
    return myUi->URLField->text();
}

void DiscoverWindow::SetUserIDAndPassword(bool tryAgain, const QString& user, const QString& password) {
    // Stored for the authenticator lambda, which reads these members as soon as
    // AskForAuthorization returns.
    myContinueAuthorize = tryAgain;
    myUserID = user;
    myPassword = password;
}

void DiscoverWindow::showEvent(QShowEvent* event) {
    if (!myPositionRestored) {
        myPositionRestored = true;
        VmTools::SetWindowPositionBasedOnPostfix(this, kPostfix);
    }
    QWidget::showEvent(event);
}

void DiscoverWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (isVisible()) {
        VmTools::SaveWindowPositionBasedOnPostfix(this, kPostfix);
    }
}

void DiscoverWindow::closeEvent(QCloseEvent* event) {
    // The engine is closed on every close, before Qt deletes the window.
    myEngine.Close();
    QWidget::closeEvent(event);
}
