#pragma once

// The spans of a sharing host's transfer connections, fixed when its manager is made. The program's are
// these; a test makes its managers with short ones, so that what the program does over half a minute shows in
// seconds.
struct VmTransferSpans {
    // How long a connection may wait without a byte going either way.
    int idleMs = 30'000;
    // How long a peer's pace is watched before the floor of an answer's pace holds it, and over how long the
    // floor measures it.
    int paceWindowMs = 30'000;
};
