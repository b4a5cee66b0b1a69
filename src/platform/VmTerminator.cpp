#include "platform/VmTerminator.h"

#include "platform/VmServiceSlot.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace {

class VmProcessTerminator final : public VmTerminator {
public:
    void EndNow(int exitCode) override {
        std::fflush(nullptr);
        // _Exit skips static destructors and atexit handlers: nothing of the program runs any more.
        std::_Exit(exitCode);
    }

    void Quit(int exitCode) override {
        if (exitCode == 0)
            QCoreApplication::quit(); // the application asks its questions before any window closes
        else
            QCoreApplication::exit(exitCode);
    }
};

VmServiceSlot<VmTerminator>& terminatorSlot() {
    static VmProcessTerminator process;
    static VmServiceSlot<VmTerminator> slot(process);
    return slot;
}

} // namespace

VmTerminator::~VmTerminator() = default;

VmTerminator& VmTerminator::Current() {
    return terminatorSlot().Current();
}

VmTerminator* VmTerminator::Replace(VmTerminator* replacement) {
    return terminatorSlot().Replace(replacement);
}
