// Preloaded (LD_PRELOAD) into a script and everything it starts, holds back every open that may create a
// file whose name ends in VORL_HOLD_CREATE, for VORL_HOLD_SECONDS (1.5 by default), as a loaded machine holds
// a background shell before it runs its redirection. Each hold is noted, a line with the file's name, in the
// file VORL_HOLD_RECORD when that is set, so a check can tell that the late file was really made late.
#undef _FORTIFY_SOURCE
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

typedef int (*OpenFunction)(const char*, int, ...);
typedef int (*OpenAtFunction)(int, const char*, int, ...);

// dlsym hands back an object pointer; POSIX has function pointers read through one as here.
static OpenFunction RealOpen(const char* name) {
    OpenFunction function;
    *(void**)&function = dlsym(RTLD_NEXT, name);
    return function;
}

static OpenAtFunction RealOpenAt(const char* name) {
    OpenAtFunction function;
    *(void**)&function = dlsym(RTLD_NEXT, name);
    return function;
}

static void Note(const char* path) {
    const char* record = getenv("VORL_HOLD_RECORD");
    if (!record || !*record)
        return;
    const int fd = RealOpen("open")(record, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const size_t length = strlen(path);
    if (write(fd, path, length) == (ssize_t)length)
        (void)!write(fd, "\n", 1);
    close(fd);
}

static void HoldIfCreating(const char* path, int flags) {
    const char* name = getenv("VORL_HOLD_CREATE");
    if (!(flags & O_CREAT) || !path || !name || !*name)
        return;
    const size_t pathLength = strlen(path);
    const size_t nameLength = strlen(name);
    if (pathLength < nameLength || strcmp(path + pathLength - nameLength, name) != 0)
        return;
    const int saved = errno;
    const char* given = getenv("VORL_HOLD_SECONDS");
    const double seconds = given && *given ? atof(given) : 1.5;
    struct timespec left = {(time_t)seconds, (long)((seconds - (double)(time_t)seconds) * 1e9)};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    Note(path);
    errno = saved;
}

// The mode is passed on only when the flags ask for one, as the C library reads it.
static mode_t ModeOf(int flags, va_list arguments) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(arguments, int) : 0;
}

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    HoldIfCreating(path, flags);
    return RealOpen("open")(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    HoldIfCreating(path, flags);
    return RealOpen("open64")(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    HoldIfCreating(path, flags);
    return RealOpenAt("openat")(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    HoldIfCreating(path, flags);
    return RealOpenAt("openat64")(folder, path, flags, mode);
}

int creat(const char* path, mode_t mode) {
    return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

int creat64(const char* path, mode_t mode) {
    return open64(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}
