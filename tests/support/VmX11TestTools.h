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
// the window has none of that type.
QByteArray Property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type);
// A property of 32-bit values (windows, atoms, cardinals).
QList<quint32> Words(xcb_window_t window, xcb_atom_t name, xcb_atom_t type);

// Runs xdotool with the arguments, its errors shown with the test's own; false when it failed or did not end
// within the wait.
bool XDo(const QStringList& arguments, int waitMs);

} // namespace VmX11TestTools
