#pragma once

class QDialog;
class QWidget;

// Shows the dialog until it hides itself: as a sheet of `parent` when one is given, otherwise
// application-modal. The one modal loop of the dialogs whose answer the caller needs before it goes on; the
// caller reads the answer from the dialog afterwards. A dialog that deletes itself on close outlives the loop
// (the caller's own close deletes it); one deleted meanwhile, with its parent, ends the loop.
void VmRunModal(QDialog& dialog, QWidget* parent);
