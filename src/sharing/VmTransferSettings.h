#pragma once

#include "sharing/VmTransferSpans.h"

#include <QtGlobal>

// What a sharing host's collection transfer is made with, fixed when its manager is made. The program's are
// these; a test makes its managers with a port of the system's choosing or of its own peer, and with short
// spans.
struct VmTransferSettings {
    // The TCP port this host listens on and asks its peers at; 0 lets the system choose one to listen on.
    quint16 port = 8765;
    VmTransferSpans spans = {};
};
