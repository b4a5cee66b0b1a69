/*
 * Shows the log in a table through a private model that keeps its own copy of the entries. The
 * constructor wires a one-second timer and the clear button, then fills the table once. Each tick,
 * Timer1_Action compares the log manager's message count with the count from the last poll, and on
 * a change copies all entries into the model again. Instance goes through VmSharedWindow, so at
 * most one window is live at a time.
 */
#include "core/VmLogWindow.h"

#include "ui_VmLogWindow.h"

#include "core/VmSharedWindow.h"
#include "core/VmStandardEvent.h"

#include <QAbstractTableModel>
#include <QKeyEvent>
#include <QTimer>

// The log entries as four columns. It holds its own list of the entries, so the log may change (or be
// emptied) between two refreshes without the view reading entries that are gone.
class VmLogListModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // The begin/end reset pair makes attached views drop every cached row and index before the
    // list is swapped.
    void Reset(QList<VmLogEntry> entries) {
        beginResetModel();
        myEntries = std::move(entries);
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        // A flat table: only the invisible root has rows, so child indexes report none.
        return parent.isValid() ? 0 : int(myEntries.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 4; }

    QVariant data(const QModelIndex& index, int role) const override {
        // Rows past the copied list, other roles and invalid indexes give an empty value.
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= myEntries.size())
            return {};
        // Each stored entry is dereferenced to reach its VmLogMessage.
        const VmLogMessage& entry = *myEntries.at(index.row());
        switch (index.column()) {
        case 0: {
            const QDateTime created =
                VmLogMessage::FromSecondsText(entry.GetProperty(VmLogMessage::kCreated).toString());
            // A missing or unparseable kCreated gives an empty cell. Otherwise the stored UTC time
            // is shown in local time.
            return created.isValid() ? created.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                     : QString();
        }
        case 1:
            // A missing severity converts to 0 and shows as "0".
            return QString::number(entry.GetProperty(VmLogMessage::kSeverity).toInt());
        case 2:
            return entry.GetProperty(VmLogMessage::kSource).toString();
        case 3:
            return entry.GetProperty(VmLogMessage::kMessage).toString();
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static const QStringList headings = {QStringLiteral("Time"), QStringLiteral("Severity"),
                                             QStringLiteral("System"), QStringLiteral("Message")};
        // value() gives an empty string for a section outside the four headings.
        return headings.value(section);
    }

private:
    QList<VmLogEntry> myEntries;
};

VmLogWindow::VmLogWindow()
    : myUi(std::make_unique<Ui::VmLogWindow>())
    , myModel(new VmLogListModel(this))
    , myTimer(new QTimer(this)) {
    myUi->setupUi(this);
    setWindowFlags(Qt::Tool);
    // Deleting on close clears the QPointer held by VmSharedWindow, so the next Instance call
    // builds a fresh window.
    setAttribute(Qt::WA_DeleteOnClose);
    myUi->LogListBox->setModel(myModel);
    myTimer->setObjectName(QStringLiteral("Timer1"));
    myTimer->setInterval(1000);
    connect(myTimer, &QTimer::timeout, this, &VmLogWindow::Timer1_Action);
    connect(myUi->BevelButton1, &QPushButton::clicked, this, &VmLogWindow::BevelButton1_Action);
    myTimer->start();
    // Filling here shows the log at once instead of after the first tick.
    FillLogListBox();
}

VmLogWindow::~VmLogWindow() = default;

VmLogWindow* VmLogWindow::Instance() {
    return VmSharedWindow<VmLogWindow>([] { return new VmLogWindow(); });
}

void VmLogWindow::FillLogListBox() {
    myModel->Reset(VmLogManager::Current().Entries());
}

void VmLogWindow::Timer1_Action() {
    const int count = VmLogManager::Current().GetLogMessageCount();
    // Only a change in the count triggers a refill. A count that stays at 12 returns here, while
    // one that drops to 0 refills.
    if (count == myLastLogMessagecount)
        return;
    myLastLogMessagecount = count;
    FillLogListBox();
}

void VmLogWindow::BevelButton1_Action() {
    // The table is not refilled here. It follows at the next poll that sees a different count.
    VmLogManager::Current().ReInit();
}

void VmLogWindow::keyPressEvent(QKeyEvent* event) {
    // Standard keys come first. For this window that means Ctrl-W closes it when it is in front;
    // any other key goes to the base handler.
    if (!VmStandardEvent::HandleStandardEvent(this, event))
        QWidget::keyPressEvent(event);
}
