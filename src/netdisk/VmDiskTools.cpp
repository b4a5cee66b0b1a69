/*
 * Picks the disk tools in use: the replacement a test installed, else one WebDAV implementation
 * built on first use with the program's slow and time-out limits.
 */
#include "netdisk/VmDiskTools.h"

#include "netdisk/VmWebDAVTools.h"

namespace {

VmDiskTools* theDiskToolsReplacement = nullptr;

} // namespace

VmDiskTools::~VmDiskTools() = default;

void VmDiskTools::AwaitStopped(std::function<void()> done) {
    // Waits for nothing: done runs at once.
    done();
}

VmDiskTools& VmDiskTools::Current() {
    if (theDiskToolsReplacement) {
        return *theDiskToolsReplacement;
    }
    static VmWebDAVTools programTools(VmWebDAVTools::kSlowSeconds, VmWebDAVTools::kTimeoutSeconds);
    return programTools;
}

VmDiskTools* VmDiskTools::Replace(VmDiskTools* replacement) {
    VmDiskTools* previous = theDiskToolsReplacement;
    theDiskToolsReplacement = replacement;
    return previous;
}
