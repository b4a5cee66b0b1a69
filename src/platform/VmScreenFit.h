#pragma once

#include <QMargins>
#include <QPoint>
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

// The frame corner of a drawer kept at its window's edge, its top at the top of the window's content, or
// higher where the screen's bottom edge would cut the drawer off: right of the window where the screen has
// room for the drawer, else left of it, else (a window as wide as the screen) as far right as the screen
// allows, over the window's edge.
QPoint VmDrawerCorner(const QWidget* drawer, const QWidget* owner);
