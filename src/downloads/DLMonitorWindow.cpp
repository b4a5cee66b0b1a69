/*
 * Keeps one tool window that shows the download queue's bandwidth use as a vertical line in a
 * strip, next to the counts of running, waiting and finished downloads. On creation the window
 * gives the download manager a feed, and the manager pushes usage and counts through it. Each push
 * and each one-second tick redraws the strip into a pixmap, which VmBandwidthStrip paints. A
 * static QPointer tracks the window, which deletes itself on close. The window can be dragged by
 * its body and keeps its place under the "DLM" postfix.
 */
#include "downloads/DLMonitorWindow.h"

#include "core/VmPrefKeys.h"
#include "core/VmTools.h"
#include "downloads/VmDownloadHost.h"
#include "downloads/VmDownloadManager.h"
#include "ui_DLMonitorWindow.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace {

// Cleared when the window, deleted on close, goes away, so Instance then builds and shows a new
// one.
QPointer<DLMonitorWindow> theMonitor;

// A colour preference; white when none is stored.
QColor ColorPreference(const QString& key) {
    const QString text = VmDownloadPrefs::Text(key);
    return text.isEmpty() ? QColor(255, 255, 255) : VmTools::ColorFromString(text);
}

} // namespace

void VmBandwidthStrip::SetPicture(const QPixmap& picture) {
    myPicture = picture;
    update();
}

void VmBandwidthStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, myPicture);
}

DLMonitorWindow* DLMonitorWindow::Instance() {
    if (!theMonitor) {
        theMonitor = new DLMonitorWindow;
        theMonitor->show();
    }
    return theMonitor;
}

DLMonitorWindow* DLMonitorWindow::Existing() {
    return theMonitor;
}

DLMonitorWindow::DLMonitorWindow()
    : QWidget(nullptr, Qt::Tool)
    , myUi(std::make_unique<Ui::DLMonitorWindow>()) {
    myUi->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // Only the first window takes the slot. A second window built directly leaves Instance and
    // Existing pointing at the first.
    if (!theMonitor) {
        theMonitor = this;
    }
    myUi->DLMesssage->setTextFormat(Qt::PlainText);
    myUi->ProgressCanvas->setToolTip(
        QStringLiteral("This control indicates the usage of your Internet connection. \r"
                       "The control is only accurate, if you set your available bandwidth - the type of your "
                       "internet connection - in Vorl's preferences.")
            .replace(u'\r', u'\n'));
    UpdateView();
    if (VmDownloadManager* manager = VmDownloadHost::Current().GetDownloadManager()) {
        // The feed can be called after the window is gone; the guard turns such a call into
        // nothing.
        QPointer<DLMonitorWindow> self(this);
        manager->SetMonitorFeed([self](qint32 bandwidth, qint32 active, qint32 waiting, qint32 finished) {
            if (self) {
                self->SetNewBandwithUsage(bandwidth);
                self->SetDownloadCounts(active, waiting, finished);
            }
        });
    }
    myMainTimer.setInterval(1000);
    connect(&myMainTimer, &QTimer::timeout, this, &DLMonitorWindow::UpdateView);
    myMainTimer.start();
}

DLMonitorWindow::~DLMonitorWindow() {
    // Only the window in the slot, or any window once the slot is empty, removes the manager's
    // feed. A second window destroyed while the first holds the slot leaves the feed alone.
    if (theMonitor == this || !theMonitor) {
        if (VmDownloadManager* manager = VmDownloadHost::Current().GetDownloadManager()) {
            manager->SetMonitorFeed({});
        }
    }
}

void DLMonitorWindow::SetNewBandwithUsage(qint32 usage) {
    myCurrentBWUsage = usage;
    UpdateView();
}

void DLMonitorWindow::SetDownloadCounts(qint32 active, qint32 waiting, qint32 finished) {
    myUi->DLMesssage->setText(QString::number(active) + QStringLiteral(" A / ") + QString::number(waiting) +
                              QStringLiteral(" W / ") + QString::number(finished) + QStringLiteral(" F"));
}

// Example: width 100, maximum 768. Usage 384 gives a ratio of 0.5 and x 50. Usage 760 gives about
// 0.99, which is above 0.98, so x is 98 and the 3-pixel line stays inside the strip. Zero usage
// puts the line at x 1.
int DLMonitorWindow::IndicatorX(qint32 usage, qint32 maximum, int width) {
    if (usage == 0) {
        return 1;
    }
    const double ratio = double(usage) / double(maximum);
    return ratio > 0.98 ? width - 2 : int(double(width) * ratio);
}

void DLMonitorWindow::UpdateView() {
    VmBandwidthStrip* strip = myUi->ProgressCanvas;
    const int width = strip->width();
    const int height = strip->height();
    QPixmap picture(width, height);
    // A strip with no size gives a null pixmap; it is skipped until a later push or tick.
    if (picture.isNull()) {
        return;
    }
    picture.fill(ColorPreference(VmPrefKey::kBackgroundColor));
    QPainter painter(&picture);
    painter.setPen(QPen(ColorPreference(VmPrefKey::kBWIndicatorColor), 3, Qt::SolidLine, Qt::FlatCap));
    // Pixel rows 2 to height - 4, both included: a flat cap ends where the line ends.
    const int x = IndicatorX(myCurrentBWUsage, myMaxBandwidth, width);
    // The half-pixel offset centres the 3-wide pen on column x, so the line covers columns x - 1
    // to x + 1.
    painter.drawLine(QPointF(x + 0.5, 2), QPointF(x + 0.5, height - 3));
    painter.end();
    strip->SetPicture(picture);
}

void DLMonitorWindow::showEvent(QShowEvent* event) {
    // The position is restored only on the first show, so later shows keep where the user left the
    // window.
    if (!myPositionRestored) {
        myPositionRestored = true;
        VmTools::SetWindowPositionBasedOnPostfix(this, QStringLiteral("DLM"));
    }
    QWidget::showEvent(event);
}

void DLMonitorWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Moves made while hidden, including the restore itself before the first show, are not saved.
    if (isVisible()) {
        VmTools::SaveWindowPositionBasedOnPostfix(this, QStringLiteral("DLM"));
    }
}

void DLMonitorWindow::mousePressEvent(QMouseEvent* event) {
    // The press point, in window coordinates, is the anchor that mouseMoveEvent keeps under the
    // cursor.
    myDown = event->position().toPoint();
}

void DLMonitorWindow::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (at == myDown) {
        return;
    }
    // The window moves by the cursor's offset from the anchor, clamped so neither coordinate goes
    // below 0.
    const QPoint moved = pos() + (at - myDown);
    move(qMax(0, moved.x()), qMax(0, moved.y()));
}
