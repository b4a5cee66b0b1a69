#include "app/DropWindow.h"

#include "app/App.h"
#include "collection_window/VmWorkplace.h"
#include "core/VmTools.h"
#include "core/VmWindowKinds.h"
#include "model/VmURL.h"
#include "model/VmUrlManager.h"
#include "platform/VmDialogService.h"
#include "platform/VmWindowRegistry.h"

#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QUrl>

namespace {

QPointer<DropWindow> theDropWindow;

const QString kNotAllAdded =
    QStringLiteral("URL or URLs not all added, since at least some are already in the collection.");

} // namespace

DropWindow* DropWindow::Instance() {
    if (!theDropWindow) {
        theDropWindow = new DropWindow;
    }
    return theDropWindow;
}

DropWindow* DropWindow::Existing() {
    return theDropWindow;
}

DropWindow::DropWindow()
    : QWidget(nullptr,
              Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("DropWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Drop URLs!"));
    setFixedSize(103, 93);
    VmWindowRegistry::SetKind(this, VmWindowKind::GlobalFloating);
    myImageWell = new QLabel(this);
    myImageWell->setObjectName(QStringLiteral("ImageWell1"));
    myImageWell->setGeometry(-1, -1, 104, 94);
    myImageWell->setAlignment(Qt::AlignCenter);
    myImageWell->setFrameShape(QFrame::StyledPanel);
    myImageWell->setToolTip(
        QStringLiteral("The DropBox serves as a drop destination for your URLs. Keep the DropBox "
                       "open and move it in a corner of your screen."));
    // Presses and drops reach the window, which handles them.
    myImageWell->setAttribute(Qt::WA_TransparentForMouseEvents);
    ImageWell1_Open();
    SetUpDrop();
}

DropWindow::~DropWindow() = default;

void DropWindow::ImageWell1_Open() {
    const int width = myImageWell->width() - 16;
    const int height = myImageWell->height() - 16;
    QPixmap picture(width, height);
    picture.fill(Qt::transparent);
    if (const App* app = App::Instance(); app && !app->AppLogo().isNull()) {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(QRect(0, 0, width, height), app->AppLogo());
    }
    myImageWell->setPixmap(picture);
}

void DropWindow::SetUpDrop() {
    setAcceptDrops(true);
}

void DropWindow::Event_Open() {
    VmTools::SetWindowPositionBasedOnPostfix(this, QStringLiteral("DB"));
}

bool DropWindow::event(QEvent* event) {
    if (event->type() == QEvent::Show && !myOpened) {
        myOpened = true;
        Event_Open();
    }
    return QWidget::event(event);
}

void DropWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (myOpened) {
        VmTools::SaveWindowPositionBasedOnPostfix(this, QStringLiteral("DB"));
    }
}

void DropWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Files of any kind, data of any type, pictures and text: everything is accepted.
    event->acceptProposedAction();
}

void DropWindow::dragMoveEvent(QDragMoveEvent* event) {
    event->acceptProposedAction();
}

void DropWindow::dropEvent(QDropEvent* event) {
    event->acceptProposedAction();
    HandleDroppedItem(event->mimeData());
}

void DropWindow::HandleDroppedItem(const QMimeData* data) {
    App* app = App::Instance();
    if (!data || !app) {
        return;
    }
    QList<QUrl> files;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            files.append(url);
        }
    }
    // Files dragged from a file manager also offer their addresses as text; taken as text they would become
    // one link of all the paths, so files come first here.
    QString text;
    const bool offersText = files.isEmpty() && (data->hasText() || data->hasUrls());
    if (offersText) {
        text = data->hasText() ? data->text() : data->urls().constFirst().toString();
    }
    if ((!offersText && files.isEmpty()) || !app->IsWindowVisible(VmWindowKinds::kWorkplaceWindow)) {
        return;
    }
    // Text goes to the default collection window, each non-empty line a link of its own as on the collection
    // window and the downloader; files go to the local collection window.
    VmWorkplace* workplace = nullptr;
    VmURLList links;
    if (offersText) {
        workplace = app->DefaultWorkplace();
        for (const QString& address : VmTools::DroppedLines(VmTools::ConvertDefaultEncoding(text))) {
            links.append(std::make_shared<VmURL>(address));
        }
    } else {
        if (!app->GetLocalWorkplace()) {
            app->DefaultWorkplace();
        }
        workplace = app->GetLocalWorkplace();
        for (const QUrl& file : std::as_const(files)) {
            links.append(std::make_shared<VmURL>(QFileInfo(file.toLocalFile())));
        }
    }
    VmUrlManager* store = workplace ? workplace->GetURLManager() : nullptr;
    bool added = false;
    // Text of blanks only names no address at all: nothing of it was added, and the user hears so.
    bool notAllAdded = offersText && links.isEmpty();
    for (const VmURLPtr& link : std::as_const(links)) {
        if (store && store->IsNewURL(link)) {
            store->AppendUrlIfNew(link);
            added = true;
        } else {
            notAllAdded = true;
        }
    }
    // One redraw for the whole drop: refilling the lists per link would cost a full refill each.
    if (added) {
        workplace->UpdateAllViews();
    }
    app->ScheduleMenuUpdate();
    if (notAllAdded) {
        VmDialogRequest request;
        request.icon = VmDialogIcon::Caution;
        request.message = kNotAllAdded;
        request.actionCaption = QStringLiteral("OK");
        VmDialogService::Current().ShowModal(request);
    }
}

void DropWindow::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    myDownX = point.x();
    myDownY = point.y();
    event->accept();
}

void DropWindow::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        return;
    }
    const QPoint point = event->position().toPoint();
    if (point.x() == myDownX && point.y() == myDownY) {
        return;
    }
    QRect frame = geometry();
    int top = frame.top() - (myDownY - point.y());
    int left = frame.left() - (myDownX - point.x());
    top = std::max(top, 0);
    left = std::max(left, 0);
    frame.moveTopLeft(QPoint(left, top));
    setGeometry(frame);
}

void DropWindow::keyPressEvent(QKeyEvent* event) {
    // Every key is taken and does nothing.
    event->accept();
}
