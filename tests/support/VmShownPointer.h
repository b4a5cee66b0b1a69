#pragma once

// The override pointer the program shows over its windows, as the window thread last set it, for a thread of
// a test that watches the window thread while it is held. Qt's own record of the pointer belongs to the
// window thread alone, and Qt tells nobody when it changes, so the linker hands every call in a test program
// that changes it (the library's calls among them) to wrappers (VmShownPointer.cpp) that have Qt change it
// and then, still on the window thread, publish the shape here. Linked into every test program made by
// vorl_test_program.
class VmShownPointer {
public:
    // The shape of the override pointer (a Qt::CursorShape), or kNone while none stands. Any thread.
    static int Shape();
    // Publishes the override pointer standing now: on the window thread, where Qt keeps it.
    static void Publish();

    static constexpr int kNone = -1;
};
