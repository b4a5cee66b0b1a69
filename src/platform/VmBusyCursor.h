#pragma once

#include <Qt>

// A pointer shape over every window of the program while the guard lives, the shape before coming back when
// it ends, however it ends (an exception included). Guards nest: an inner guard gives the pointer back at
// once. The last guard to end leaves its pointer standing until the window thread's loop has handled what the
// work left behind, the events it queued and the steps they set going (the windows answer only then), or
// until the next guard takes it over. A guard made off the window thread, or before the application exists,
// does nothing.
class VmPointerGuard {
public:
    ~VmPointerGuard();
    VmPointerGuard(const VmPointerGuard&) = delete;
    VmPointerGuard& operator=(const VmPointerGuard&) = delete;

protected:
    // `wanted` false makes a guard that does nothing.
    VmPointerGuard(Qt::CursorShape shape, bool wanted);

private:
    bool myShown = false;
};

// The busy pointer while work the user waits for holds the window thread (a large document read or written, a
// large collection shown): the windows cannot answer meanwhile, and the pointer says so.
class VmBusyCursor : public VmPointerGuard {
public:
    // `needed` false, for work that is short when its amount is small, leaves the pointer as it is.
    explicit VmBusyCursor(bool needed = true);
};

// The ordinary pointer for a dialog that asks the user something in the middle of such work: the dialog
// answers, so it must not look held. Does nothing while no busy pointer is shown.
class VmOrdinaryCursor : public VmPointerGuard {
public:
    VmOrdinaryCursor();
};
