// A collection document as the program opens it from disk: the ZIP container, its members' sizes and the
// two xmldict members.
#include "VmFuzzTarget.h"

#include "model/VmUrlManager.h"

#include <QFileInfo>

#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VmInstallSilentDialogs();
    // A file in memory, opened by its path as any document is.
    static const int fd = ::memfd_create("document.tvr", MFD_CLOEXEC);
    if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != ssize_t(size))
        return 0;
    VmUrlManager store;
    store.LoadFromFile(QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)));
    return 0;
}
