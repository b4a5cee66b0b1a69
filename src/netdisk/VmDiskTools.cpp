#include "netdisk/VmDiskTools.h"

#include "netdisk/VmWebDAVTools.h"

namespace {

VmDiskTools* theReplacement = nullptr;

} // namespace

VmDiskTools::~VmDiskTools() = default;

VmDiskTools& VmDiskTools::Current() {
    if (theReplacement) {
        return *theReplacement;
    }
    static VmWebDAVTools programTools;
    return programTools;
}

VmDiskTools* VmDiskTools::Replace(VmDiskTools* replacement) {
    VmDiskTools* previous = theReplacement;
    theReplacement = replacement;
    return previous;
}
