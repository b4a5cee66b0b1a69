#pragma once

class QWidget;

// Brings a window to the user: shown, out of the minimised state, raised above the program's other windows
// and given the keyboard focus. Meant for requests the user made outside the window (a second start of the
// program): an X11 window manager refuses an ordinary activation request of a program that does not have
// the focus, so on X11 the request is made as the desktop's own window list makes it.
void VmBringToFront(QWidget* window);

// Brings a window up above the program's other windows without taking the keyboard from the window that has
// it: a hidden window is shown as one the window manager does not activate, and a shown one is raised.
void VmShowWithoutActivating(QWidget* window);

// Raises a shown window above the program's other windows in the window manager's stacking, without taking
// the keyboard. A window kept above the others (Qt::WindowStaysOnTopHint) is placed anew among those kept
// above: a window manager asked to raise a dialog that belongs to a window raises that window instead
// (openbox does), which moves nothing among the windows kept above, where the dialog is. Where no window
// manager keeps windows above (none runs, or it does not list that state among those it supports), the
// window is raised the plain way.
void VmRaiseAboveOthers(QWidget* window);
