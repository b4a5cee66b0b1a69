#include "collection_window/GeneralProgressWindow.h"

#include "core/VmSharedWindow.h"

#include "ui_GeneralProgressWindow.h"

GeneralProgressWindow::GeneralProgressWindow()
    : myUi(std::make_unique<Ui::GeneralProgressWindow>()) {
    myUi->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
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
    // QProgressBar holds its value to the maximum; the count text does not stop there.
    myUi->MainProgressBar->setValue(std::min(myValue, myUi->MainProgressBar->maximum()));
    myUi->ProgressTextField->setText(QString::number(myValue) + u'/' +
                                     QString::number(myUi->MainProgressBar->maximum()));
    // Painting the bar at every step would cost more than the work it reports on.
    if (myValue % 5 == 0)
        myUi->MainProgressBar->repaint();
}
