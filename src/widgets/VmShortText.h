#pragma once

#include <QPoint>
#include <QString>

class QLabel;
class QWidget;

// Texts longer than the room they are shown in: an address in a dialog, a tool tip on a screen.

// Shows an address on a line of its own in a dialog: whole where the dialog, widened as far as the screen
// allows, has room for it; one wider still shortened in its middle, so that its beginning and end stay. The
// tool tip holds it whole either way, fitted to the screen (VmFitToolTip).
void VmShowAddressLine(QLabel* label, const QString& address);

// The text of a tool tip shown at a point of a screen, as much of it as the screen has room for: a tool tip
// grows downwards with a long text, and one taller than the screen loses its beginning above the screen's
// edge. A text of one line is given back as it is; a longer one broken into lines (a line break stands
// between two characters of the text, none taken away), as many as fit, the last ending in "…" when that
// was not all. Text that would pass for rich text is shown as the plain text it is.
QString VmTipThatFits(const QString& text, QPoint globalPos);

// Shows the widget's tool tip (its toolTip(), whatever it is set to later) as VmTipThatFits lays it out for
// the point where it is asked for: a tool tip of one long word, such as an address with a long query, would
// otherwise run off the screen's side.
void VmFitToolTip(QWidget* widget);
