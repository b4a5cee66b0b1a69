#pragma once

#include "support/VmStallWatch.h"

// The application object of a test program: Qt's own class or the program's, reporting each delivery of an
// event to the stall watches (VmStallWatch), which measure how long the window thread's turns hold it.
template <class Base> class VmTestApplication : public Base {
public:
    VmTestApplication(int& argc, char** argv)
        : Base(argc, argv) {
        VmStallWatch::DeliveriesReported();
    }

    bool notify(QObject* receiver, QEvent* event) override {
        const VmStallWatch::Delivery delivery(receiver, event);
        return Base::notify(receiver, event);
    }
};
