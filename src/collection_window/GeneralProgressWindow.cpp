#include "collection_window/GeneralProgressWindow.h"

#include "core/VmSharedWindow.h"
#include "widgets/VmLayoutFont.h"

#include "ui_GeneralProgressWindow.h"

GeneralProgressWindow::GeneralProgressWindow()
    : myUi(std::make_unique<Ui::GeneralProgressWindow>()) {
    myUi->setupUi(this);
    VmUseLayoutFont(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // The form's tools drop a lone blank; the count starts as one.
    myUi->ProgressTextField->setText(QStringLiteral(" "));
}

GeneralProgressWindow::~GeneralProgressWindow() = default;

GeneralProgressWindow* GeneralProgressWindow::Instance() {
    return VmSharedWindow<GeneralProgressWindow>([] { return new GeneralProgressWindow; });
}

void GeneralProgressWindow::SetMax(int maximum) {
    myUi->MainProgressBar->setMaximum(maximum);
}

void GeneralProgressWindow::Advance() {
    ++myValue;
    // QProgressBar holds its value to the maximum; the count text does not stop there. The bar would paint
    // itself at once on every visible change: held back, it paints with the next frame instead.
    QProgressBar* bar = myUi->MainProgressBar;
    bar->setUpdatesEnabled(false);
    bar->setValue(std::min(myValue, bar->maximum()));
    bar->setUpdatesEnabled(true);
    myUi->ProgressTextField->setText(QString::number(myValue) + u'/' +
                                     QString::number(myUi->MainProgressBar->maximum()));
    // Painting the bar at every step would cost more than the work it reports on.
    if (myValue % 5 == 0)
        bar->repaint();
}
