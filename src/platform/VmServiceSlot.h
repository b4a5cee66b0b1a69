#pragma once

// Holds the one process-wide implementation of a platform service: the program's own by default, or a
// replacement that a test installs for as long as it needs it. Each service declares one slot.
template <typename Service> class VmServiceSlot {
public:
    explicit VmServiceSlot(Service& defaultService)
        : myDefault(defaultService) {}

    Service& Current() const { return myReplacement ? *myReplacement : myDefault; }

    // Installs a replacement (nullptr goes back to the default) and answers the one it displaced.
    Service* Replace(Service* replacement) {
        Service* previous = myReplacement;
        myReplacement = replacement;
        return previous;
    }

private:
    Service& myDefault;
    Service* myReplacement = nullptr;
};
