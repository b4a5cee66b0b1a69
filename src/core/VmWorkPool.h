#pragma once

class QThreadPool;

// The threads the program's own work runs on off the window's thread: reading documents and listings,
// building answers for other hosts, analysing pages and media. Qt's global pool is left to Qt, which splits
// the conversion and scaling of large pictures over it and has the window's thread wait for the pieces: work
// of the program's that takes seconds, queued there, would hold every picture the window draws meanwhile.
QThreadPool* VmWorkPool();
