#include "WorkMemory.h"

#include <windows.h>

#include <bit>
#include <cstdint>

namespace kinovane {

namespace {

// Smaller blocks live inside the heap's own areas, which it keeps.
constexpr unsigned kFirstKeptClass = 16; // 64 KB, the granularity of mappings
constexpr unsigned kClassCount = 48;
// At most this much freed memory is kept for reuse; the rest goes back to
// the system. It holds the lists of several operations on a tree of a
// hundred thousand objects, and what a mesh tool uses at once on a mesh near
// the 65,535-vertex limit: the face arrays of the mesh and of its undo step,
// the edge table's edge slots and the corners of the vertex-face map, 16 MB
// each, beside the smaller lists kept with them. With half as much, the
// edge slots found no block of their size kept, and every extrusion of such
// a mesh mapped them afresh and paid a page fault per 4 KB.
constexpr size_t kMostKept = 128 * 1024 * 1024;

// Blocks of 64 KB and more, in power-of-two size classes. A freed block goes
// on the front of its class's list (the list is kept in the blocks
// themselves) and serves the next request of its class first.
class CWorkBlocks {
public:
    static unsigned ClassOf(size_t bytes) noexcept
    {
        const unsigned bits = unsigned(std::bit_width(bytes - 1));
        return bits < kFirstKeptClass ? kFirstKeptClass : bits;
    }

    void* Allocate(unsigned sizeClass)
    {
        if (sizeClass >= kClassCount)
            throw std::bad_alloc();
        AcquireSRWLockExclusive(&lock_);
        void* block = free_[sizeClass];
        if (block) {
            free_[sizeClass] = *static_cast<void**>(block);
            kept_ -= size_t(1) << sizeClass;
        }
        ReleaseSRWLockExclusive(&lock_);
        if (!block)
            block = VirtualAlloc(nullptr, size_t(1) << sizeClass, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (!block)
            throw std::bad_alloc();
        return block;
    }

    void Free(void* block, unsigned sizeClass) noexcept
    {
        const size_t size = size_t(1) << sizeClass;
        AcquireSRWLockExclusive(&lock_);
        const bool keep = size <= kMostKept - kept_;
        if (keep) {
            *static_cast<void**>(block) = free_[sizeClass];
            free_[sizeClass] = block;
            kept_ += size;
        }
        ReleaseSRWLockExclusive(&lock_);
        if (!keep)
            VirtualFree(block, 0, MEM_RELEASE);
    }

    bool Keeps(unsigned sizeClass) noexcept
    {
        if (sizeClass >= kClassCount)
            return false;
        AcquireSRWLockShared(&lock_);
        const bool kept = free_[sizeClass] != nullptr;
        ReleaseSRWLockShared(&lock_);
        return kept;
    }

    size_t Kept() noexcept
    {
        AcquireSRWLockShared(&lock_);
        const size_t kept = kept_;
        ReleaseSRWLockShared(&lock_);
        return kept;
    }

private:
    SRWLOCK lock_ = SRWLOCK_INIT;
    void* free_[kClassCount] = {};
    size_t kept_ = 0;
};

// Never destroyed: lists freed after the program's statics are gone still
// find their blocks' home.
CWorkBlocks& Blocks() noexcept
{
    static CWorkBlocks* blocks = new CWorkBlocks();
    return *blocks;
}

constexpr size_t kSmallestKept = size_t(1) << kFirstKeptClass;

} // namespace

void* AllocateWorkMemory(size_t bytes)
{
    if (bytes < kSmallestKept)
        return ::operator new(bytes);
    return Blocks().Allocate(CWorkBlocks::ClassOf(bytes));
}

void FreeWorkMemory(void* block, size_t bytes) noexcept
{
    if (!block)
        return;
    if (bytes < kSmallestKept) {
        ::operator delete(block);
        return;
    }
    Blocks().Free(block, CWorkBlocks::ClassOf(bytes));
}

size_t WorkMemoryRoom(size_t bytes) noexcept
{
    if (bytes < kSmallestKept)
        return bytes;
    const unsigned sizeClass = CWorkBlocks::ClassOf(bytes);
    return sizeClass < kClassCount ? size_t(1) << sizeClass : bytes;
}

size_t KeptWorkMemory() noexcept
{
    return Blocks().Kept();
}

bool WorkMemoryKeeps(size_t bytes) noexcept
{
    return bytes >= kSmallestKept && Blocks().Keeps(CWorkBlocks::ClassOf(bytes));
}

} // namespace kinovane
