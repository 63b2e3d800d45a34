// Memory for the large work lists of operations on big trees: the entry
// table of a stream being read, the objects a reading builds, the objects
// waiting to be constructed, the name index of a parent with many children.
//
// The heap maps blocks this large afresh and hands them back to the system
// when they are freed, so an operation over a hundred thousand objects paid
// a page fault for every 4 KB of its lists, each time it ran (an undo, a
// redo, a paste). Freed large blocks are kept instead, up to a limit, and
// serve the next lists of their size while their pages are still in memory.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace kinovane {

// A block of at least `bytes` bytes, aligned as the heap aligns; throws
// std::bad_alloc when memory runs out. Any thread.
void* AllocateWorkMemory(size_t bytes);
// Gives back what AllocateWorkMemory gave for the same size, or for any
// other size whose room is the same.
void FreeWorkMemory(void* block, size_t bytes) noexcept;
// The bytes that a block AllocateWorkMemory gives for `bytes` holds: large
// blocks come in whole size classes, so an array in one can grow up to its
// room where it is, and is then given back as a block of its new size.
size_t WorkMemoryRoom(size_t bytes) noexcept;
// The bytes of freed blocks kept for reuse: committed, yet in no one's use.
size_t KeptWorkMemory() noexcept;
// Whether a freed block that serves `bytes` (64 KB or more) is kept, so that
// taking it now touches no page the process has not used yet: a caller that
// may either copy into memory or map a file asks this first.
bool WorkMemoryKeeps(size_t bytes) noexcept;

// An allocator over a pool's two calls: `Allocate(bytes)`, which throws
// std::bad_alloc when memory runs out, and `Free(block, bytes)` for what it
// gave. The work memory's lists use it, and other pools' lists alike.
template <typename T, void* (*Allocate)(size_t), void (*Free)(void*, size_t) noexcept>
struct PoolAllocator {
    using value_type = T;
    template <typename U>
    struct rebind {
        using other = PoolAllocator<U, Allocate, Free>;
    };
    PoolAllocator() noexcept = default;
    template <typename U>
    PoolAllocator(const PoolAllocator<U, Allocate, Free>&) noexcept
    {
    }
    T* allocate(size_t count)
    {
        if (count > size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(Allocate(count * sizeof(T)));
    }
    void deallocate(T* block, size_t count) noexcept { Free(block, count * sizeof(T)); }
    friend bool operator==(const PoolAllocator&, const PoolAllocator&) noexcept { return true; }
};

template <typename T>
using WorkAllocator = PoolAllocator<T, AllocateWorkMemory, FreeWorkMemory>;

template <typename T>
using WorkVector = std::vector<T, WorkAllocator<T>>;

} // namespace kinovane
