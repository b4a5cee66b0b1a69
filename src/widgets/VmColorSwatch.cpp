/*
 * Paints the chosen colour as a rectangle outlined in the text colour, and emits Clicked on a left
 * press.
 */
#include "widgets/VmColorSwatch.h"

#include <QMouseEvent>
#include <QPainter>

VmColorSwatch::VmColorSwatch(QWidget* parent)
    : QFrame(parent) {
    setCursor(Qt::PointingHandCursor);
}

void VmColorSwatch::SetFillColor(const QColor& color) {
    myColor = color;
    update();
}

void VmColorSwatch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setBrush(myColor);
    // Shrinking by one pixel keeps the outline's right and bottom edges inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void VmColorSwatch::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        Q_EMIT Clicked();
    }
    event->accept();
}
