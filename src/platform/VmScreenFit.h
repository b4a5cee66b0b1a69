#pragma once

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Keeps the program's windows wholly on a screen: inside its available area (without panels and docks),
// frame included. Where a window has not been framed by the window manager yet, the frame of another framed
// window of the program stands in for its own.

// The frame the window manager puts (or is expected to put) around a top-level window.
QMargins VmExpectedFrameMargins(const QWidget* window);

// The content corner that puts the window, at its present size, wholly in the available area of the screen
// that holds the corner given (or the screen nearest to it); the corner itself when the window lies there
// already. A window larger than the area keeps its top left corner (and so its title bar) on the screen.
QPoint VmWhollyOnScreen(const QWidget* window, QPoint contentCorner);

// The largest content size with which the window, frame included, fits in the available area of the screen
// that holds its centre (or the screen nearest to it).
QSize VmAvailableContentSize(const QWidget* window);

// Moves a shown or about to be shown top-level window, keeping its size, to lie wholly on its screen.
// Maximised, full-screen and minimised windows stay as they are.
void VmKeepWhollyOnScreen(QWidget* window);

// What a drawer would cover of its window, each on the screen. `rows`: where it lies over the window where
// the screen has no room around it, a list's rows, which the user scrolls to what the drawer hides.
// `controls`: what the user acts on, which it covers nothing of wherever any place on the screen allows that.
// `lesser`: what it covers before any control, as a list's column headings. What is none of these (the
// empty stretch of a row of buttons) it may cover as freely as the rows.
struct VmDrawerCover {
    QRect rows;
    QList<QRect> controls;
    QList<QRect> lesser;
};

// Where a drawer kept at its window's edge stands, as its content's geometry: `height` high (or its least
// height) beside the window where the screen has room for it, its frame's top at the top of the window's
// content, or higher where the screen's bottom edge would cut it off; right of the window, else left of it.
// Else below the window, else above it, where the screen has room for its least height there, no higher
// than `height` and at the window's right edge. Else over the window's rows, at their right edge, no higher
// than they are. Else, at its least height, where it covers the least of the window's controls, then of the
// lesser parts and the window's frame; of such places the one nearest the rows' top right corner.
QRect VmDrawerGeometry(const QWidget* drawer, const QWidget* owner, int height, const VmDrawerCover& cover);
