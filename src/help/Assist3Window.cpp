#include "help/Assist3Window.h"

#include "ui_Assist3Window.h"

#include <QPointer>

Assist3Window* Assist3Window::Instance() {
    static QPointer<Assist3Window> holder;
    if (!holder) {
        // Stays, hidden, for the rest of the run; it closes with every other window when the program quits.
        holder = new Assist3Window;
        holder->setAttribute(Qt::WA_DeleteOnClose);
    }
    return holder;
}

Assist3Window::Assist3Window()
    : myUi(std::make_unique<Ui::Assist3Window>()) {
    myUi->setupUi(this);
}

Assist3Window::~Assist3Window() = default;

QString Assist3Window::Title() const {
    return myUi->StaticText1->text();
}

QString Assist3Window::Body() const {
    return myUi->StaticText2->text();
}
