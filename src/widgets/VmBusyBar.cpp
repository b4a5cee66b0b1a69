/*
 * Draws the busy bar's chunk by hand. A timer runs only while the bar is shown, and each tick
 * while busy advances a step counter and repaints. The paint maps the step to a position that
 * bounces across the contents.
 */
#include "widgets/VmBusyBar.h"

#include <QStyleOptionProgressBar>
#include <QStylePainter>
#include <QTimerEvent>

namespace {
// About 25 frames a second, the chunk moving two pixels a frame.
constexpr int kFrameMs = 40;
constexpr int kPixelsPerFrame = 2;
} // namespace

VmBusyBar::VmBusyBar(QWidget* parent)
    : QProgressBar(parent) {}

void VmBusyBar::paintEvent(QPaintEvent* event) {
    if (!IsBusy()) {
        QProgressBar::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    painter.drawControl(QStyle::CE_ProgressBarGroove, option);
    const QRect contents = style()->subElementRect(QStyle::SE_ProgressBarContents, &option, this);
    // The chunk is a third of the contents, but at least 6 pixels where the bar is that wide.
    const int chunk = std::max(contents.width() / 3, std::min(contents.width(), 6));
    const int travel = std::max(contents.width() - chunk, 1);
    // The position runs over twice the travel and folds back. A width of 300 gives a chunk of 100
    // and a travel of 200; step 150 gives 300, so left is 100, on the way back.
    const int position = (myStep * kPixelsPerFrame) % (2 * travel);
    const int left = position <= travel ? position : 2 * travel - position;
    // The chunk is drawn as a full bar of its own width, so it looks like the style's progress.
    QStyleOptionProgressBar part = option;
    part.rect = QRect(contents.left() + left, contents.top(), chunk, contents.height());
    part.minimum = 0;
    part.maximum = 1;
    part.progress = 1;
    part.textVisible = false;
    painter.drawControl(QStyle::CE_ProgressBarContents, part);
}

void VmBusyBar::showEvent(QShowEvent* event) {
    QProgressBar::showEvent(event);
    myTimer.start(kFrameMs, this);
}

void VmBusyBar::hideEvent(QHideEvent* event) {
    myTimer.stop();
    QProgressBar::hideEvent(event);
}

void VmBusyBar::timerEvent(QTimerEvent* event) {
    if (event->timerId() != myTimer.timerId()) {
        QProgressBar::timerEvent(event);
        return;
    }
    if (IsBusy()) {
        ++myStep;
        update();
    }
}
