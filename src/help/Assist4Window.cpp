#include "help/Assist4Window.h"

#include "ui_Assist4Window.h"

#include <QPointer>

Assist4Window* Assist4Window::Instance() {
    static QPointer<Assist4Window> holder;
    if (!holder) {
        // Stays, hidden, for the rest of the run; it closes with every other window when the program quits.
        holder = new Assist4Window;
        holder->setAttribute(Qt::WA_DeleteOnClose);
    }
    return holder;
}

Assist4Window::Assist4Window()
    : myUi(std::make_unique<Ui::Assist4Window>()) {
    myUi->setupUi(this);
}

Assist4Window::~Assist4Window() = default;

QString Assist4Window::Title() const {
    return myUi->StaticText1->text();
}

QString Assist4Window::Body() const {
    return myUi->StaticText2->text();
}
