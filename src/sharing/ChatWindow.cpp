#include "sharing/ChatWindow.h"

#include "core/VmSharedWindow.h"
#include "core/VmStandardEvent.h"
#include "model/VmMessageBox.h"
#include "sharing/ActionDelegate.h"
#include "sharing/VmSharingHost.h"
#include "sharing/VmSharingManager.h"
#include "ui_ChatWindow.h"
#include "widgets/VmAnchors.h"
#include "widgets/VmLayoutFont.h"
#include "widgets/VmListView.h"
#include "widgets/VmUpdateThrottle.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

QPointer<ChatWindow> theChatWindow;

VmURLSharing* ChatWindowManager() {
    return VmSharingHost::Current().GetSharingManager();
}

// At most the characters a cell shows, never half a character, and "…" when that was not all.
QString Shown(QStringView part) {
    if (part.size() <= ChatWindow::kShownCharacters)
        return part.toString();
    qsizetype cut = ChatWindow::kShownCharacters;
    if (part.at(cut - 1).isHighSurrogate())
        --cut;
    return part.left(cut).toString() + QChar(0x2026);
}

// One entry as a row: the sender before its first "/", the text after it ("-" when there is none). The
// row keeps the entry it shares with the history, and a part it cannot show whole is its cell's tool tip.
class ChatRow final : public QTreeWidgetItem {
public:
    explicit ChatRow(const QString& entry)
        : ChatRow(entry, entry.indexOf(u'/')) {}

    // What Copy takes of a cell: its text whole, as the tool tip has it, not as much as the cell shows.
    static constexpr int kWholeTextRole = Qt::UserRole + 1;

    QVariant data(int column, int role) const override {
        if ((role == Qt::ToolTipRole || role == kWholeTextRole) && (column == 0 || column == 1)) {
            const QStringView part = Part(column);
            if (role == kWholeTextRole)
                return column == 1 && part.isEmpty() ? QStringLiteral("-") : part.toString();
            if (part.size() > ChatWindow::kShownCharacters)
                return part.toString();
        }
        return QTreeWidgetItem::data(column, role);
    }

private:
    ChatRow(const QString& entry, qsizetype slash)
        : QTreeWidgetItem(QStringList{Cell(entry, slash, 0), Cell(entry, slash, 1)})
        , myEntry(entry)
        , mySlash(slash) {}

    static QStringView Part(const QString& entry, qsizetype slash, int column) {
        const QStringView whole(entry);
        if (slash < 0)
            return column == 0 ? whole : QStringView();
        return column == 0 ? whole.left(slash) : whole.mid(slash + 1);
    }
    static QString Cell(const QString& entry, qsizetype slash, int column) {
        const QStringView part = Part(entry, slash, column);
        return column == 1 && part.isEmpty() ? QStringLiteral("-") : Shown(part);
    }
    QStringView Part(int column) const { return Part(myEntry, mySlash, column); }

    QString myEntry;
    qsizetype mySlash;
};

} // namespace

ChatWindow* ChatWindow::Instance() {
    if (!theChatWindow) {
        theChatWindow = new ChatWindow;
        theChatWindow->show();
    }
    return theChatWindow;
}

ChatWindow* ChatWindow::Existing() {
    return theChatWindow;
}

ChatWindow::ChatWindow()
    : QWidget(nullptr, Qt::Tool | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                           Qt::WindowCloseButtonHint)
    , myUi(std::make_unique<Ui::ChatWindow>())
    , myAnchors(std::make_unique<VmAnchors>(QSize(423, 325)))
    , myPureActionDelegate(new PureActionDelegate(this)) {
    myUi->setupUi(this);
    myRowsUpdate = new VmUpdateThrottle(this, [this] { ShowNewRows(); });
    setAttribute(Qt::WA_DeleteOnClose);
    VmUseLayoutFont(this);
    if (!theChatWindow)
        theChatWindow = this;
    myPureActionDelegate->setObjectName(QStringLiteral("MyPureActionDelegate"));
    myUi->MessagesListBox->setColumnWidth(0, 130);
    VmTipCutCells(myUi->MessagesListBox);
    myAnchors->Tie(myUi->MessageField, VmAnchors::Left | VmAnchors::Top | VmAnchors::Right);
    myAnchors->Tie(myUi->MessagesListBox,
                   VmAnchors::Left | VmAnchors::Top | VmAnchors::Right | VmAnchors::Bottom);
    myAnchors->Tie(myUi->SendButton, VmAnchors::Top | VmAnchors::Right);
    myUi->MessageField->installEventFilter(this);
    myUi->MessagesListBox->installEventFilter(this);
    // The field's own limit would cut a long paste without a word; the line's real limit is its encoded
    // size, kept below, and the field's only keeps a paste of megabytes out of memory.
    myUi->MessageField->setMaxLength(kMaxFieldCharacters);
    connect(myUi->MessageField, &QLineEdit::textEdited, this, &ChatWindow::LimitLine);
    connect(myUi->SendButton, &QPushButton::clicked, this, &ChatWindow::SendLine);
    connect(myPureActionDelegate, &PureActionDelegate::ForwardAction, this, &ChatWindow::HandleAction);

    AddNewMessage(QStringLiteral("System/Welcome to Vorl chat!"));
    UpdateButtons();
    if (VmURLSharing* manager = ChatWindowManager()) {
        manager->AddForwarder(QStringLiteral("5"), myPureActionDelegate);
        manager->AddForwarder(QStringLiteral("7"), myPureActionDelegate);
        manager->SendChatStateChanged(true);
    }
}

ChatWindow::~ChatWindow() {
    Event_Close();
}

void ChatWindow::AddNewMessage(const QString& entry) {
    myMessages.append(entry);
    ++myUnshown;
    if (myMessages.size() > kMaxMessages)
        myMessages.removeFirst();
    myRowsUpdate->Request();
}

void ChatWindow::ShowNewRows() {
    // The rows that came since the list was last brought up to date go at its end, and the oldest go, in
    // one removal, when there are more than the history keeps.
    QTreeWidget* list = myUi->MessagesListBox;
    const qsizetype shown = std::min(myUnshown, myMessages.size());
    myUnshown = 0;
    const qsizetype drop =
        std::clamp<qsizetype>(list->topLevelItemCount() + shown - kMaxMessages, 0, list->topLevelItemCount());
    if (drop > 0)
        list->model()->removeRows(0, int(drop));
    QList<QTreeWidgetItem*> rows;
    rows.reserve(shown);
    for (qsizetype i = myMessages.size() - shown; i < myMessages.size(); ++i)
        rows.append(new ChatRow(myMessages.at(i)));
    list->addTopLevelItems(rows);
}

void ChatWindow::UpdateButtons() {
    // The one button is always enabled.
}

void ChatWindow::HandleAction(const QString&) {}

void ChatWindow::SendLine() {
    // A line that could not be sent stays, so it can be sent again; the manager has said why.
    VmURLSharing* manager = ChatWindowManager();
    if (manager && !manager->SendChatMessage(myUi->MessageField->text()))
        return;
    myUi->MessageField->clear();
}

void ChatWindow::LimitLine() {
    QLineEdit* field = myUi->MessageField;
    const QString text = field->text();
    if (VmSharingManager::ChatLineFits(text)) {
        myCutTold = false;
        return;
    }
    // The longest beginning that fits, never splitting a character.
    qsizetype bytes = 0;
    qsizetype kept = 0;
    while (kept < text.size()) {
        const bool pair = text.at(kept).isHighSurrogate() && kept + 1 < text.size();
        const char32_t code =
            pair ? QChar::surrogateToUcs4(text.at(kept), text.at(kept + 1)) : text.at(kept).unicode();
        const qsizetype size = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        if (bytes + size > VmSharingManager::MaxChatBytes())
            break;
        bytes += size;
        kept += pair ? 2 : 1;
    }
    field->setText(text.left(kept));
    if (myCutTold)
        return;
    myCutTold = true;
    // Told from the event loop, after the key or the paste that made the line too long.
    QTimer::singleShot(0, this, [kept] {
        VmShowMessageBox(QStringLiteral("The line was cut to its first ") + QString::number(kept) +
                         QStringLiteral(" characters: a chat line can carry at most ") +
                         QString::number(VmSharingManager::MaxChatBytes()) +
                         QStringLiteral(" bytes of text."));
    });
}

bool ChatWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == myUi->MessageField && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Return sends; the keypad's Enter gives no line ending and does nothing.
        if (key->key() == Qt::Key_Return && !(key->modifiers() & Qt::KeypadModifier)) {
            SendLine();
            return true;
        }
        if (key->key() == Qt::Key_Enter)
            return true;
        return VmStandardEvent::HandleStandardEvent(myUi->MessageField, key);
    }
    if (watched == myUi->MessagesListBox && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        // The list's own Copy would take the cell's text as shown, cut after its first characters.
        const QModelIndex current = myUi->MessagesListBox->currentIndex();
        if (current.isValid())
            QGuiApplication::clipboard()->setText(current.data(ChatRow::kWholeTextRole).toString());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ChatWindow::keyPressEvent(QKeyEvent* event) {
    if (!VmStandardEvent::HandleStandardEvent(this, event))
        QWidget::keyPressEvent(event);
}

void ChatWindow::closeEvent(QCloseEvent* event) {
    Event_Close();
    QWidget::closeEvent(event);
}

void ChatWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    myAnchors->Resize(size());
}

void ChatWindow::Event_Close() {
    if (myClosed)
        return;
    myClosed = true;
    if (VmURLSharing* manager = ChatWindowManager()) {
        manager->SendChatStateChanged(false);
        manager->RemoveForwarder(QStringLiteral("5"), myPureActionDelegate);
        manager->RemoveForwarder(QStringLiteral("7"), myPureActionDelegate);
    }
}
