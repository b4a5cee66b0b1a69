#include "support/VmShownPointer.h"

#include <QCursor>
#include <QGuiApplication>

#include <atomic>

namespace {

std::atomic<int> ourShape{VmShownPointer::kNone};

// Qt records a new pointer first and then has the platform show it, which the first time loads its pictures
// from the pointer theme (25 ms in the sanitizer build on an X display): the pointer counts from the moment
// it is asked for, as Qt's own record has it.
void Asked(const QCursor& cursor) {
    ourShape.store(int(cursor.shape()), std::memory_order_release);
}

} // namespace

int VmShownPointer::Shape() {
    return ourShape.load(std::memory_order_acquire);
}

void VmShownPointer::Publish() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    ourShape.store(cursor ? int(cursor->shape()) : kNone, std::memory_order_release);
}

// The linker (--wrap, tests/CMakeLists.txt) hands the calls of QGuiApplication's setOverrideCursor,
// restoreOverrideCursor and changeOverrideCursor to the __wrap_ functions, and the __real_ names to Qt's own.
extern "C" {
void __real__ZN15QGuiApplication17setOverrideCursorERK7QCursor(const QCursor& cursor);
void __real__ZN15QGuiApplication21restoreOverrideCursorEv();
void __real__ZN15QGuiApplication20changeOverrideCursorERK7QCursor(const QCursor& cursor);

void __wrap__ZN15QGuiApplication17setOverrideCursorERK7QCursor(const QCursor& cursor) {
    Asked(cursor);
    __real__ZN15QGuiApplication17setOverrideCursorERK7QCursor(cursor);
    VmShownPointer::Publish();
}

void __wrap__ZN15QGuiApplication21restoreOverrideCursorEv() {
    __real__ZN15QGuiApplication21restoreOverrideCursorEv();
    VmShownPointer::Publish();
}

void __wrap__ZN15QGuiApplication20changeOverrideCursorERK7QCursor(const QCursor& cursor) {
    // Without a pointer standing Qt changes nothing: the one published after the call is the one that counts.
    if (QGuiApplication::overrideCursor())
        Asked(cursor);
    __real__ZN15QGuiApplication20changeOverrideCursorERK7QCursor(cursor);
    VmShownPointer::Publish();
}
}
