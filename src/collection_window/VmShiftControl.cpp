/*
 * Implements the grip's drag. The widget accepts each press, turns each move with the left button
 * held into one DragTo step, and restores the cursor on release or on leaving. DragTo checks
 * BothWidthValid first, then moves the grip and resizes both sides by the same amount, so the
 * border stays under the grip. Controls are held by QPointer, so one that has been deleted is
 * skipped rather than touched. The grip picture is copied once at construction and drawn centred
 * on each paint.
 */
#include "collection_window/VmShiftControl.h"

#include "core/TraceWindow.h"
#include "widgets/VmPictures.h"

#include <QMouseEvent>
#include <QPainter>

VmShiftControl::VmShiftControl(QWidget* parent)
    : QWidget(parent) {
    const QPixmap* grip = VmPictures::smallC();
    // Without a usable grip picture the error is reported and mySmallCircle stays null; painting
    // then draws nothing, but dragging still works.
    if (!grip || grip->isNull()) {
        TraceWindow::Instance()->ShowError(TraceWindow::NoMemoryReason(), QStringLiteral("Location SC/C/P"));
        return;
    }
    // The grip serves as its own mask: its transparent parts stay transparent.
    mySmallCircle = *grip;
}

void VmShiftControl::AssignControls(const QList<QWidget*>& left, int leftMin, const QList<QWidget*>& right,
                                    int rightMin) {
    // Replacing both lists drops any controls added earlier through AddLeftControl or
    // AddRightControl.
    myLeftControls.clear();
    myRightControls.clear();
    for (QWidget* control : left)
        AddLeftControl(control);
    for (QWidget* control : right)
        AddRightControl(control);
    myLeftMinControlWidth = leftMin;
    myRightMinControlWidth = rightMin;
}

void VmShiftControl::AssignControls(QWidget* left, int leftMin, QWidget* right, int rightMin) {
    AssignControls(QList<QWidget*>{left}, leftMin, QList<QWidget*>{right}, rightMin);
}

void VmShiftControl::AddLeftControl(QWidget* control) {
    myLeftControls.append(control);
}

void VmShiftControl::AddRightControl(QWidget* control) {
    myRightControls.append(control);
}

bool VmShiftControl::BothWidthValid(int distance) const {
    const auto size = [this](const QWidget* control) {
        return drawVertical ? control->height() : control->width();
    };
    for (const QPointer<QWidget>& control : myLeftControls) {
        // The comparisons are strict: with minimum 60, a left control 100 wide allows distance -39
        // but refuses -40, which would leave it exactly 60; a right control 100 wide refuses +40
        // in the same way.
        if (control && !(myLeftMinControlWidth < size(control) + distance))
            return false;
    }
    for (const QPointer<QWidget>& control : myRightControls) {
        if (control && !(myRightMinControlWidth < size(control) - distance))
            return false;
    }
    return true;
}

void VmShiftControl::DragTo(QPoint position) {
    SetCursorFrom(VmPictures::ClosedHand());
    // The middle of the grip follows the pointer; a refused step moves nothing at all.
    const int distance =
        drawVertical ? int(position.y() - height() / 2.0) : int(position.x() - width() / 2.0);
    if (distance == 0 || !BothWidthValid(distance))
        return;
    if (drawVertical)
        move(x(), y() + distance);
    else
        move(x() + distance, y());
    // Left controls grow or shrink at their far edge, while right controls move their near edge by
    // the same distance, so the two sides' total span stays the same.
    for (const QPointer<QWidget>& control : std::as_const(myLeftControls)) {
        if (!control)
            continue;
        if (drawVertical)
            control->resize(control->width(), control->height() + distance);
        else
            control->resize(control->width() + distance, control->height());
    }
    for (const QPointer<QWidget>& control : std::as_const(myRightControls)) {
        if (!control)
            continue;
        const QRect g = control->geometry();
        if (drawVertical)
            control->setGeometry(g.x(), g.y() + distance, g.width(), g.height() - distance);
        else
            control->setGeometry(g.x() + distance, g.y(), g.width() - distance, g.height());
    }
}

void VmShiftControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    pDrawCircle(painter);
}

void VmShiftControl::pDrawCircle(QPainter& painter) {
    if (mySmallCircle.isNull())
        return;
    const int midX = width() / 2;
    const int midY = height() / 2;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The picture is scaled into an 8-by-8 square centred on the widget, whatever its own size.
    painter.drawPixmap(QRect(midX - 4, midY - 4, 8, 8), mySmallCircle);
}

void VmShiftControl::mousePressEvent(QMouseEvent* event) {
    // Accepting the press keeps it from reaching the parent widget.
    event->accept();
}

void VmShiftControl::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton)
        DragTo(event->position().toPoint());
}

void VmShiftControl::mouseReleaseEvent(QMouseEvent*) {
    unsetCursor();
}

void VmShiftControl::enterEvent(QEnterEvent*) {
    SetCursorFrom(VmPictures::OpenHand());
}

void VmShiftControl::leaveEvent(QEvent*) {
    unsetCursor();
}

void VmShiftControl::SetCursorFrom(const std::optional<QCursor>& cursor) {
    // VmPictures may supply no cursor; in that case the current cursor is left as it is.
    if (cursor)
        setCursor(*cursor);
}
