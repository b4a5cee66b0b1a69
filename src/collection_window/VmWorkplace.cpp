#include "collection_window/VmWorkplace.h"

#include <QPointer>
#include <QWidget>

bool VmWorkplace::CloseAfterAsking() {
    bool closed = false;
    CloseAsked([this, &closed] { closed = Window()->close(); });
    return closed;
}

bool VmWorkplace::MayClose() {
    if (myCloseAlreadyAsked) {
        return true;
    }
    // The question runs an event loop of its own, in which the window may go.
    const QPointer<QWidget> window = Window();
    return !SaveIfDirty() && window;
}

void VmWorkplace::CloseAsked(const std::function<void()>& close) {
    // The close may run event loops of its own (the last window's close asks Quit's questions), in which the
    // window may go.
    const QPointer<QWidget> window = Window();
    myCloseAlreadyAsked = true;
    close();
    if (window) {
        myCloseAlreadyAsked = false;
    }
}
