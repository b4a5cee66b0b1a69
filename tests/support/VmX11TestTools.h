#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <xcb/xcb.h>

// What the tests that run on a real X display (run-with-xvfb, run-with-openbox) ask of it: the test's own
// connection, atoms and properties, and xdotool for what a user does with the mouse and the keys.
namespace VmX11TestTools {

// The connection of the test's own application (the xcb platform); nullptr on any other.
xcb_connection_t* Connection();
xcb_window_t Root();
xcb_atom_t Atom(const char* name);
// The property's value as it is stored, bytes for 8-bit values and 32-bit words for 32-bit ones; empty when
// the window has none of that type or is gone.
QByteArray Property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type);
// A property of 32-bit values (windows, atoms, cardinals).
QList<quint32> Words(xcb_window_t window, xcb_atom_t name, xcb_atom_t type);

// The window the running window manager names as its own (it names itself in turn); 0 where none runs.
xcb_window_t WindowManager();
// The top-level windows as the display stacks them, the bottom one first: the window manager's list of the
// windows it manages where it keeps one, else the root window's children.
QList<xcb_window_t> Stacking();
// Waits until the window manager has handled every request that reached the display before this one (the
// display itself, where none runs); false when it did not within the wait.
bool WindowManagerCaughtUp(int waitMs);

// Runs xdotool with the arguments, its errors shown with the test's own; false when it failed or did not end
// within the wait.
bool XDo(const QStringList& arguments, int waitMs);

} // namespace VmX11TestTools
