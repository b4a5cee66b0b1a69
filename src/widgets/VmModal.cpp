#include "widgets/VmModal.h"

#include <QDialog>
#include <QPointer>

void VmRunModal(QDialog& dialog, QWidget* parent) {
    if (parent) {
        dialog.setParent(parent, Qt::Sheet);
        dialog.setWindowModality(Qt::WindowModal);
    } else {
        dialog.setWindowModality(Qt::ApplicationModal);
    }
    // exec() deletes a dialog that deletes itself on close as soon as the loop ends, before the caller could
    // read the answer.
    const bool deleteOnClose = dialog.testAttribute(Qt::WA_DeleteOnClose);
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    const QPointer<QDialog> alive = &dialog;
    dialog.exec();
    if (alive)
        dialog.setAttribute(Qt::WA_DeleteOnClose, deleteOnClose);
}
