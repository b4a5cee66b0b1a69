// Drag and drop on the collection window's URL list: rows dragged out carry their address as text; a local
// window takes dropped text (one URL per line) and dropped files (one file URL each).

#include "collection_window/WorkplaceWindow.h"

#include "collection_window/VmURLListModel.h"
#include "core/VmTools.h"
#include "model/VmMessageBox.h"

#include "ui_WorkplaceWindow.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

// Watches the URL list's viewport: starts a drag of the row under the press, and hands drops to the window
// once drops are accepted.
class VmURLListDragDrop : public QObject {
public:
    VmURLListDragDrop(WorkplaceWindow* window, QAbstractItemView* view)
        : QObject(window)
        , myWindow(window)
        , myView(view) {
        view->viewport()->installEventFilter(this);
    }

    void AcceptDrops() {
        myAcceptsDrops = true;
        myView->setAcceptDrops(true);
        myView->viewport()->setAcceptDrops(true);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            myPressRow =
                mouse->button() == Qt::LeftButton ? myView->indexAt(mouse->position().toPoint()).row() : -1;
            myPressPosition = mouse->position().toPoint();
            return false;
        }
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (myPressRow < 0 || !(mouse->buttons() & Qt::LeftButton) ||
                (mouse->position().toPoint() - myPressPosition).manhattanLength() <
                    QApplication::startDragDistance())
                return false;
            // Only the row the drag started on goes, also when several are selected.
            auto* drag = new QDrag(watched);
            drag->setMimeData(myWindow->URLListBox_DragRow(myPressRow));
            myPressRow = -1;
            drag->exec(Qt::CopyAction);
            return true;
        }
        case QEvent::MouseButtonRelease:
            myPressRow = -1;
            return false;
        case QEvent::DragEnter:
        case QEvent::DragMove:
            if (!myAcceptsDrops)
                return false;
            // Every kind of data is taken; only text and files lead to anything.
            static_cast<QDropEvent*>(event)->acceptProposedAction();
            return true;
        case QEvent::Drop: {
            if (!myAcceptsDrops)
                return false;
            auto* drop = static_cast<QDropEvent*>(event);
            drop->acceptProposedAction();
            myWindow->HandleDroppedItem(drop->mimeData());
            return true;
        }
        default:
            return false;
        }
    }

private:
    WorkplaceWindow* myWindow;
    QAbstractItemView* myView;
    bool myAcceptsDrops = false;
    int myPressRow = -1;
    QPoint myPressPosition;
};

namespace {
// A file manager's drag carries its files as file: URLs, and their paths as text besides.
bool IsFileDrop(const QList<QUrl>& urls) {
    return !urls.isEmpty() &&
           std::all_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

QFileInfo DroppedFile(const QUrl& url) {
    QString path = url.toLocalFile();
    // A folder comes as "/path/"; its name is the part before the slash.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return QFileInfo(path);
}
} // namespace

void WorkplaceWindow::SetUpDrag() {
    myDragDrop = new VmURLListDragDrop(this, myUi->URLListBox);
}

void WorkplaceWindow::SetUpDrop() {
    myDragDrop->AcceptDrops();
}

QMimeData* WorkplaceWindow::URLListBox_DragRow(int row) const {
    auto* data = new QMimeData;
    if (const VmURLPtr url = myURLModel->URLAt(row))
        data->setText(url->GetProperty(u"1"_s) + u'\r');
    return data;
}

void WorkplaceWindow::HandleDroppedItem(const QMimeData* data) {
    if (!data || !myURLManager)
        return;
    bool added = false;
    bool notAdded = false;
    const auto take = [&](const VmURLPtr& url) {
        if (myURLManager->IsNewURL(url)) {
            myURLManager->AppendUrlIfNew(url);
            added = true;
        } else {
            notAdded = true;
        }
    };
    const QList<QUrl> urls = data->urls();
    if (IsFileDrop(urls)) {
        for (const QUrl& url : urls)
            take(std::make_shared<VmURL>(DroppedFile(url)));
    } else if (data->hasText() || !urls.isEmpty()) {
        QString text;
        if (data->hasText()) {
            text = VmTools::ConvertDefaultEncoding(data->text());
        } else {
            QStringList addresses;
            for (const QUrl& url : urls)
                addresses << url.toString();
            text = addresses.join(u'\n');
        }
        for (const QString& line : VmTools::DroppedLines(text))
            take(std::make_shared<VmURL>(line));
    }
    if (notAdded)
        VmShowMessageBox(u"URL or URLs not all added, since at least some are already in the collection."_s);
    if (added)
        UpdateAllViews();
}
