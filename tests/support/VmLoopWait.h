#pragma once

#include <functional>

// Waits that run the calling thread's event loop the way the program's own loop runs: asleep in the system
// until something is due, woken at once by a socket, a timer or a posted event. Qt Test's waits (qWait,
// qWaitFor and the QTRY macros built on them) sleep 10 ms between their passes over the events, which no
// program's loop does: a peer or server of the test that waits for the program to take what it sent waits
// out those sleeps as well, and a flood then goes at the pace of the test's sleeps rather than the program's.
namespace VmLoopWait {

// Until `done` holds, at most `ms` of the clock: whether it holds.
bool Until(const std::function<bool()>& done, int ms);
// For `ms` of the clock.
void For(int ms);

// Until `done` holds, however long that takes while this process works: while any of its threads runs, or
// waits for a core it was taken off on a machine busy with other work, the wait goes on. False once the
// process has done nothing for `idleMs` on end with `done` still false: for a wait whose end only the
// program's work brings, and whose every wait for something outside (a server's answer, a timer) the program
// itself ends within `idleMs`. How long a loaded machine takes is then no guess of the test's, and a program
// that stops working without ending still fails in that time.
bool WhileWorking(const std::function<bool()>& done, int idleMs);

} // namespace VmLoopWait
