#pragma once

// The process's heap as the operating system sees it.
namespace VmMemory {

// Hands the pages of freed heap memory back to the system. Large passes (reading a document) free far more
// than they keep, in blocks the allocator would otherwise hold resident for the rest of the run.
void ReturnFreed();

} // namespace VmMemory
