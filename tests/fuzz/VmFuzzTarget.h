#pragma once

#include "platform/VmDialogService.h"

#include <cstddef>
#include <cstdint>

// Each fuzz target defines this one function: libFuzzer calls it with generated inputs, and without libFuzzer
// VmFuzzDriver.cpp calls it with every kept input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Answers every message box at once: a refused input reports the disk problem and goes on.
class VmSilentDialogs final : public VmDialogService {
public:
    VmDialogButton ShowModal(const VmDialogRequest&) override { return VmDialogButton::Action; }
};

// Installs the silent dialogs once, for the life of the process.
inline void VmInstallSilentDialogs() {
    static VmSilentDialogs dialogs;
    static const bool installed = (VmDialogService::Replace(&dialogs), true);
    (void)installed;
}
