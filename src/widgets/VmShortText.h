#pragma once

#include <QString>

class QLabel;

// Texts longer than the room they are shown in.

// Shows an address on a line of its own in a dialog: whole where the dialog, widened as far as the screen
// allows, has room for it; one wider still shortened in its middle, so that its beginning and end stay. The
// tool tip holds it whole either way.
void VmShowAddressLine(QLabel* label, const QString& address);
