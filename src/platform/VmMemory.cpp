#include "VmMemory.h"

// Any C library header says which library this is.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace VmMemory {

void ReturnFreed() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace VmMemory
