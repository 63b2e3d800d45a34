// Memory for object records. The process heap (under Wine at least) hands
// freed memory back to the system eagerly and costs several times more per
// block once a hundred thousand are alive, so a tree that is read, removed
// and read again (undo, redo, paste) would pay for fresh pages every time.
// Records come instead from free lists per size that keep their memory for
// the next records, as the value nodes do.
#pragma once

#include <cstddef>

namespace kinovane {

// Memory for a record of `size` bytes, aligned as the heap aligns; null when
// memory runs out. Any thread.
void* AllocateRecordMemory(size_t size) noexcept;
// Gives back what AllocateRecordMemory gave for the same size.
void FreeRecordMemory(void* memory, size_t size) noexcept;

} // namespace kinovane
