#pragma once

// Ends the program. EndNow stops it on the spot (no event handled, no window closed, nothing saved): the
// way out after a failed internal check. Quit asks for the ordinary quit through the event loop: the program
// asks its questions and closes its windows first, and with exit code 0 it may still refuse. Tests install a
// recorder so that neither ends the test program.
class VmTerminator {
public:
    virtual ~VmTerminator();

    // In the program this never returns.
    virtual void EndNow(int exitCode) = 0;
    virtual void Quit(int exitCode) = 0;

    static VmTerminator& Current();
    // nullptr restores the program's own terminator; answers the replacement it displaced.
    static VmTerminator* Replace(VmTerminator* replacement);
};
