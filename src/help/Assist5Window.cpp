#include "help/Assist5Window.h"

#include "ui_Assist5Window.h"

#include <QPointer>

Assist5Window* Assist5Window::Instance() {
    static QPointer<Assist5Window> holder;
    if (!holder) {
        // Stays, hidden, for the rest of the run; it closes with every other window when the program quits.
        holder = new Assist5Window;
        holder->setAttribute(Qt::WA_DeleteOnClose);
    }
    return holder;
}

Assist5Window::Assist5Window()
    : myUi(std::make_unique<Ui::Assist5Window>()) {
    myUi->setupUi(this);
}

Assist5Window::~Assist5Window() = default;

QString Assist5Window::Title() const {
    return myUi->StaticText1->text();
}

QString Assist5Window::Body() const {
    return myUi->StaticText2->text();
}
