#include "help/Assist2Window.h"

#include "ui_Assist2Window.h"

#include <QPointer>

Assist2Window* Assist2Window::Instance() {
    static QPointer<Assist2Window> holder;
    if (!holder) {
        // Stays, hidden, for the rest of the run; it closes with every other window when the program quits.
        holder = new Assist2Window;
        holder->setAttribute(Qt::WA_DeleteOnClose);
    }
    return holder;
}

Assist2Window::Assist2Window()
    : myUi(std::make_unique<Ui::Assist2Window>()) {
    myUi->setupUi(this);
}

Assist2Window::~Assist2Window() = default;

QString Assist2Window::Title() const {
    return myUi->StaticText1->text();
}

QString Assist2Window::Body() const {
    return myUi->StaticText2->text();
}
