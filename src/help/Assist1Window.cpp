#include "help/Assist1Window.h"

#include "ui_Assist1Window.h"

#include <QPointer>

Assist1Window* Assist1Window::Instance() {
    static QPointer<Assist1Window> holder;
    if (!holder) {
        // Stays, hidden, for the rest of the run; it closes with every other window when the program quits.
        holder = new Assist1Window;
        holder->setAttribute(Qt::WA_DeleteOnClose);
    }
    return holder;
}

Assist1Window::Assist1Window()
    : myUi(std::make_unique<Ui::Assist1Window>()) {
    myUi->setupUi(this);
}

Assist1Window::~Assist1Window() = default;

QString Assist1Window::Title() const {
    return myUi->StaticText1->text();
}

QString Assist1Window::Body() const {
    return myUi->StaticText2->text();
}
