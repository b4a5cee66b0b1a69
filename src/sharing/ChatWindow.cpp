#include "sharing/ChatWindow.h"

#include "core/VmSharedWindow.h"
#include "core/VmStandardEvent.h"
#include "sharing/ActionDelegate.h"
#include "sharing/VmSharingHost.h"
#include "sharing/VmSharingManager.h"
#include "ui_ChatWindow.h"
#include "widgets/VmAnchors.h"
#include "widgets/VmLayoutFont.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>

namespace {

QPointer<ChatWindow> theChatWindow;

VmURLSharing* Manager() {
    return VmSharingHost::Current().GetSharingManager();
}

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
    : QWidget(nullptr, Qt::Tool)
    , myUi(std::make_unique<Ui::ChatWindow>())
    , myAnchors(std::make_unique<VmAnchors>(QSize(423, 325)))
    , myPureActionDelegate(new PureActionDelegate(this)) {
    myUi->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    VmUseLayoutFont(this);
    if (!theChatWindow)
        theChatWindow = this;
    myPureActionDelegate->setObjectName(QStringLiteral("MyPureActionDelegate"));
    myUi->MessagesListBox->setColumnWidth(0, 130);
    myAnchors->Tie(myUi->MessageField, VmAnchors::Left | VmAnchors::Top | VmAnchors::Right);
    myAnchors->Tie(myUi->MessagesListBox,
                   VmAnchors::Left | VmAnchors::Top | VmAnchors::Right | VmAnchors::Bottom);
    myAnchors->Tie(myUi->SendButton, VmAnchors::Top | VmAnchors::Right);
    myUi->MessageField->installEventFilter(this);
    connect(myUi->SendButton, &QPushButton::clicked, this, &ChatWindow::SendLine);
    connect(myPureActionDelegate, &PureActionDelegate::ForwardAction, this, &ChatWindow::HandleAction);

    AddNewMessage(QStringLiteral("System/Welcome to Vorl chat!"));
    UpdateButtons();
    if (VmURLSharing* manager = Manager()) {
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
    if (myMessages.size() > kMaxMessages)
        myMessages.remove(0, myMessages.size() - kMaxMessages);
    QTreeWidget* list = myUi->MessagesListBox;
    list->setUpdatesEnabled(false);
    list->clear();
    QList<QTreeWidgetItem*> rows;
    rows.reserve(myMessages.size());
    for (const QString& message : std::as_const(myMessages)) {
        const qsizetype slash = message.indexOf(u'/');
        const QString sender = slash < 0 ? message : message.left(slash);
        const QString text = slash < 0 ? QString() : message.mid(slash + 1);
        rows.append(new QTreeWidgetItem(QStringList{sender, text.isEmpty() ? QStringLiteral("-") : text}));
    }
    list->addTopLevelItems(rows);
    list->setUpdatesEnabled(true);
}

void ChatWindow::UpdateButtons() {
    // The one button is always enabled.
}

void ChatWindow::HandleAction(const QString&) {}

void ChatWindow::SendLine() {
    if (VmURLSharing* manager = Manager())
        manager->SendChatMessage(myUi->MessageField->text());
    myUi->MessageField->clear();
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
    if (VmURLSharing* manager = Manager()) {
        manager->SendChatStateChanged(false);
        manager->RemoveForwarder(QStringLiteral("5"), myPureActionDelegate);
        manager->RemoveForwarder(QStringLiteral("7"), myPureActionDelegate);
    }
}
