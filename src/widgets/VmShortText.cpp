#include "widgets/VmShortText.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QScreen>

#include <algorithm>

void VmShowAddressLine(QLabel* label, const QString& address) {
    // Wrapped with a sentence, an address breaks after "http://" and no longer reads as one: it takes a line
    // of its own, which the dialog widens for as far as nine tenths of the screen.
    QWidget* dialog = label->window();
    const QScreen* screen = label->screen() ? label->screen() : QGuiApplication::primaryScreen();
    const QLayout* layout = dialog->layout();
    const QMargins margins = layout ? layout->contentsMargins() : QMargins();
    const int around = margins.left() + margins.right() + std::max(label->indent(), 0) + 2 * label->margin();
    const int room = (screen ? screen->availableGeometry().width() * 9 / 10 : 1000) - around;
    const QFontMetrics metrics(label->font());
    const QString shown = metrics.horizontalAdvance(address) <= room
                              ? address
                              : metrics.elidedText(address, Qt::ElideMiddle, room);
    label->setText(shown);
    label->setToolTip(address);
    // A dialog laid out with a minimum width of its own keeps it whatever its lines need (its layout raises
    // only a minimum the dialog does not set): it widens here as its layout would.
    if (layout && dialog->minimumWidth() > 0)
        dialog->setMinimumWidth(std::max(dialog->minimumWidth(), layout->totalMinimumSize().width()));
}
