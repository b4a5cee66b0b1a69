// Preloaded (LD_PRELOAD) into a test program, makes every sync of a file to the disk (fsync, fdatasync) wait
// VORL_SLOW_SYNC_MS milliseconds (300 by default) before it, as a busy disk makes a sync wait. It takes itself
// out of the environment as it loads, so the programs the test starts (its server) sync as usual.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

typedef int (*SyncFunction)(int);

// dlsym hands back an object pointer; POSIX has function pointers read through one as here.
static SyncFunction Real(const char* name) {
    SyncFunction function;
    *(void**)&function = dlsym(RTLD_NEXT, name);
    return function;
}

static void Wait(void) {
    const char* text = getenv("VORL_SLOW_SYNC_MS");
    const long ms = text && *text ? atol(text) : 300;
    struct timespec span = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&span, &span) != 0) {
    }
}

int fsync(int fd) {
    Wait();
    return Real("fsync")(fd);
}

int fdatasync(int fd) {
    Wait();
    return Real("fdatasync")(fd);
}

__attribute__((constructor)) static void LeaveTheEnvironment(void) {
    unsetenv("LD_PRELOAD");
}
