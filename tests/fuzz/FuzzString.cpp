// The sharing texts: the links' text and the groups' text, split at the first NUL of the input.
#include "VmFuzzTarget.h"

#include "model/VmUrlManager.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VmInstallSilentDialogs();
    const char* text = reinterpret_cast<const char*>(data);
    const void* nul = std::memchr(text, 0, size);
    const size_t split = nul ? size_t(static_cast<const char*>(nul) - text) : size;
    const QString urls = QString::fromUtf8(text, qsizetype(split));
    const QString categories =
        split < size ? QString::fromUtf8(text + split + 1, qsizetype(size - split - 1)) : QString();
    VmUrlManager store;
    store.LoadFromString(urls, categories);
    return 0;
}
