#include "tree/TreeShape.h"

#include <atomic>

namespace kinovane {

namespace {

// Moved also where no lock is held (subtrees built or freed detached).
std::atomic<uint64_t> g_shapeStamp{1};

} // namespace

uint64_t TreeShapeStamp() noexcept
{
    return g_shapeStamp.load(std::memory_order_relaxed);
}

void NoteTreeShapeChange() noexcept
{
    g_shapeStamp.fetch_add(1, std::memory_order_relaxed);
}

} // namespace kinovane
