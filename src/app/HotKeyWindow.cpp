/*
 * Builds the floating hot-key window, keeps its one instance in a guarded pointer that empties
 * when the window closes and deletes itself, and wires its buttons to actions that read the URL or
 * search field. Opening restores the position stored under a postfix key, copies the clipboard's
 * first line into both fields and captions four quick-search buttons, whose indexes pick an
 * address template. Moving the window saves the position under the same key. The quick-jump list
 * is filled once at construction from the local collection. Save, download and search go through
 * the capture host or the URL opener and then close the window.
 */
#include "app/HotKeyWindow.h"

#include "ui_HotKeyWindow.h"

#include "app/VmQuickCaptureHost.h"
#include "core/VmStandardEvent.h"
#include "core/VmTools.h"
#include "model/VmUrlManager.h"
#include "platform/VmUrlOpener.h"
#include "platform/VmWindowRegistry.h"
#include "widgets/VmLayoutFont.h"
#include "widgets/VmTabPages.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QUrl>

namespace {

// Event_Open restores and moveEvent saves the position under this key; both must use the same
// value, or the window forgets where it was left.
const QString kHotKeyWindowPositionPostfix = QStringLiteral("HOTK");

// The one open window; it deletes itself when closed.
QPointer<HotKeyWindow> theHotKeyWindow;

// Even rows of the quick-jump list stand on a pale blue stripe.
class VmStripedRows final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Rows 0, 2, 4 and so on get the stripe; the fill comes before the base paint so the base
        // delegate's text and selection are drawn over it.
        if (index.row() % 2 == 0) {
            painter->fillRect(option.rect, QColor(237, 243, 254));
        }
        QStyledItemDelegate::paint(painter, option, index);
    }
};

} // namespace

HotKeyWindow::HotKeyWindow()
    : myUi(std::make_unique<Ui::HotKeyWindow>()) {
    myUi->setupUi(this);
    // Each close() deletes the window and empties theHotKeyWindow, so the next Instance() builds a
    // new window, which reads the clipboard again.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    VmWindowRegistry::SetKind(this, VmWindowKind::GlobalFloating);
    setFixedSize(520, 227);

    // The fields see the standard keys first; in a window that floats above everything those do nothing,
    // so every key reaches the field.
    VmStandardEvent::Attach(myUi->URLField);
    VmStandardEvent::Attach(myUi->QuickSearchField);

    // The four buttons are made here, not in the form. Each keeps its index as a property, which
    // SetUpQuickBevels reads to caption it and the lambda hands to HandleQuickBevel. Example:
    // index 2 sits at x = 22 + 112 * 2 = 246.
    for (int index = 0; index < 4; ++index) {
        auto* button = new QPushButton(myUi->QuickSearchPage);
        button->setObjectName(QStringLiteral("QuickBevel"));
        button->setProperty("index", index);
        button->setAutoDefault(false);
        button->setGeometry(22 + 112 * index, 98, 100, 22);
        connect(button, &QPushButton::clicked, this, [this, index] { HandleQuickBevel(index); });
    }

    VmUseLayoutFont(this);
    VmPlaceTabPageControls(myUi->TabPanel1);
    myUi->QuickJumpListBox->setItemDelegate(new VmStripedRows(myUi->QuickJumpListBox));
    connect(myUi->QuickJumpListBox, &QTreeWidget::itemDoubleClicked, this,
            &HotKeyWindow::QuickJumpListBox_DoubleClick);
    connect(myUi->BevelButton1, &QPushButton::clicked, this, &HotKeyWindow::BevelButton1_Action);
    connect(myUi->DownloadBevel, &QPushButton::clicked, this, &HotKeyWindow::DownloadURL);
    connect(myUi->SaveToVorlBevel, &QPushButton::clicked, this, &HotKeyWindow::SaveURL);

    // The list is filled only here, so an open window does not show links added after it was
    // built.
    FillListBox();
    Event_Open();
}

HotKeyWindow::~HotKeyWindow() = default;

HotKeyWindow* HotKeyWindow::Instance() {
    if (!theHotKeyWindow) {
        theHotKeyWindow = new HotKeyWindow();
    }
    return theHotKeyWindow;
}

HotKeyWindow* HotKeyWindow::Existing() {
    return theHotKeyWindow;
}

void HotKeyWindow::Event_Open() {
    VmTools::SetWindowPositionBasedOnPostfix(this, kHotKeyWindowPositionPostfix);
    myUi->URLField->setFocus();
    const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
    // Without text on the clipboard, both fields keep what the form put in them.
    if (clipboard && clipboard->hasText()) {
        const QString line = FirstLine(clipboard->text());
        myUi->URLField->setText(line);
        myUi->QuickSearchField->setText(line);
    }
    SetUpQuickBevels();
}

// Example: "abc\r\ndef" stops at index 3 and gives "abc"; text with no line end comes back whole,
// and empty text stays empty.
QString HotKeyWindow::FirstLine(const QString& text) {
    for (qsizetype index = 0; index < text.size(); ++index) {
        if (text.at(index) == u'\r' || text.at(index) == u'\n') {
            return text.left(index);
        }
    }
    return text;
}

void HotKeyWindow::SetUpQuickBevels() {
    static const QStringList captions = {QStringLiteral("Google"), QStringLiteral("Apple Insider"),
                                         QStringLiteral("MacNN"), QStringLiteral("-")};
    const QList<QPushButton*> buttons = myUi->QuickSearchPage->findChildren<QPushButton*>(
        QStringLiteral("QuickBevel"), Qt::FindDirectChildrenOnly);
    for (QPushButton* button : buttons) {
        const int index = button->property("index").toInt();
        // The captions and the templates share their indexes; index 3 has "-" and an empty
        // template, so its button is hidden.
        button->setText(captions.value(index));
        button->setVisible(index != 3);
    }
}

QStringList HotKeyWindow::QuickSearchTemplates() {
    return {QStringLiteral("http://www.google.de/search?hl=de&q=[*]"),
            QStringLiteral("http://appleinsider.com/search.php?keyword=[*]"),
            QStringLiteral("http://www.macnn.com/search.php?term=[*]"), QString()};
}

void HotKeyWindow::HandleQuickBevel(int index) {
    const QString text = myUi->QuickSearchField->text();
    const QString address = QuickSearchTemplates().value(index);
    // An empty field, or an index with no template, opens nothing, but the window still closes.
    if (!text.isEmpty() && !address.isEmpty()) {
        // Encoded, so that the typed text stays one search term and cannot add to or end the query.
        const QString term = QString::fromLatin1(QUrl::toPercentEncoding(text));
        QString search = address;
        // Only the first "[*]" is replaced. Example: "a b" encodes to "a%20b", and the first
        // template then ends in "q=a%20b".
        search.replace(search.indexOf(u"[*]"), 3, term);
        // fromEncoded takes the escapes as they stand, so "%20" is not encoded a second time.
        VmUrlOpener::Current().Open(QUrl::fromEncoded(search.toLatin1()));
    }
    close();
}

void HotKeyWindow::SaveURL() {
    auto url = std::make_shared<VmURL>(myUi->URLField->text());
    VmQuickCaptureHost& host = VmQuickCaptureHost::Current();
    VmUrlManager* store = host.GetLocalURLManager();
    // Without a local collection nothing is stored and the window stays open.
    if (!store) {
        return;
    }
    store->AppendUrlIfNew(url);
    host.UpdateLocalURLView();
    close();
}

void HotKeyWindow::DownloadURL() {
    auto url = std::make_shared<VmURL>(myUi->URLField->text());
    VmQuickCaptureHost& host = VmQuickCaptureHost::Current();
    QWidget* downloader = host.AppendToDownloader(url);
    // While the program is not in front, a downloader window that the append returned is hidden
    // again, so queuing from the hot key brings no window up over the other program.
    if (downloader && !host.IsFrontmost()) {
        downloader->hide();
    }
    close();
}

void HotKeyWindow::CancelWindow() {
    close();
}

void HotKeyWindow::FillListBox() {
    VmUrlManager* store = VmQuickCaptureHost::Current().GetLocalURLManager();
    if (!store) {
        return;
    }
    const VmURLList links = store->GetAllQuickJumpLinks();
    QList<QTreeWidgetItem*> rows;
    rows.reserve(links.size());
    for (const VmURLPtr& link : links) {
        // Column 1 holds the address that the double-click handler opens.
        rows.append(new QTreeWidgetItem(
            {link->GetProperty(QStringLiteral("3")), link->GetProperty(QStringLiteral("1"))}));
    }
    myUi->QuickJumpListBox->addTopLevelItems(rows);
}

void HotKeyWindow::BevelButton1_Action() {
    VmUrlOpener::Current().Open(QUrl(myUi->URLField->text()));
}

void HotKeyWindow::QuickJumpListBox_DoubleClick() {
    const QList<QTreeWidgetItem*> selected = myUi->QuickJumpListBox->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    // Only the first selected row is opened; with no selection a double-click does nothing.
    VmUrlOpener::Current().Open(QUrl(selected.constFirst()->text(1)));
}

void HotKeyWindow::keyPressEvent(QKeyEvent* event) {
    // The window floats above every program, so the standard close key of the front window never reaches
    // it: Escape and Ctrl+W close it here, as they close any small request window.
    const int command = VmStandardEvent::GetKeyCmd(VmStandardEvent::KeyText(event), event->modifiers());
    // Checked before the standard handler, so these two keys always close the window instead of
    // being taken as standard keys.
    if (command == VmStandardEvent::kEscape || command == VmStandardEvent::kClose) {
        CancelWindow();
        return;
    }
    if (VmStandardEvent::HandleStandardEvent(this, event)) {
        return;
    }
    QWidget::keyPressEvent(event);
}

void HotKeyWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Saved after every move, under the key Event_Open reads, so the next window opens where this
    // one was left.
    VmTools::SaveWindowPositionBasedOnPostfix(this, kHotKeyWindowPositionPostfix);
}
