#pragma once

#include "platform/VmDialogService.h"
#include "platform/VmSystemLog.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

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

// For the readers of network input: an application object (timers, sockets and their event loop), silent
// dialogs, and a system log that drops the lines a hostile peer's input writes.
inline void VmFuzzApplication() {
    VmInstallSilentDialogs();
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* application =
        QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    static const bool silent = (VmSystemLog::ReplaceSink([](int, const QString&) {}), true);
    (void)application;
    (void)silent;
}

// A promise the reader broke on this input: the run ends as a crash would, and libFuzzer keeps the input.
inline void VmFuzzRequire(bool kept, const char* promise) {
    if (kept)
        return;
    std::fprintf(stderr, "broken promise: %s\n", promise);
    std::abort();
}
