#include "tree/RecordMemory.h"

#include "tree/Locks.h"

#include <cstddef>
#include <new>

namespace kinovane {

namespace {

// Larger records (meshes, textures) are few: they take the heap's blocks.
constexpr size_t kLargestPooled = 512;
// Records are aligned as the heap aligns its blocks.
constexpr size_t kAlignment = alignof(std::max_align_t);
constexpr size_t kClassCount = kLargestPooled / kAlignment;
// New blocks are cut from slabs of this size, which are never given back.
constexpr size_t kSlabSize = 64 * 1024;

// One free list per size class (multiples of the alignment). Blocks given back
// go on the front of their list and serve the next record of their size
// first, while their memory is still at hand.
class CRecordPools {
public:
    void* Allocate(size_t size) noexcept
    {
        const size_t index = ClassOf(size);
        lock_.Lock();
        void* block = free_[index];
        if (block)
            free_[index] = *static_cast<void**>(block);
        else
            block = Cut((index + 1) * kAlignment);
        lock_.Unlock();
        return block;
    }
    void Free(void* block, size_t size) noexcept
    {
        const size_t index = ClassOf(size);
        lock_.Lock();
        *static_cast<void**>(block) = free_[index];
        free_[index] = block;
        lock_.Unlock();
    }

private:
    static size_t ClassOf(size_t size) noexcept { return size == 0 ? 0 : (size - 1) / kAlignment; }

    // A fresh block from the current slab, or from a new one.
    void* Cut(size_t size) noexcept
    {
        if (size > size_t(slabEnd_ - slabNext_)) {
            // What is left of the old slab stays unused: at most one record's worth.
            auto* slab = static_cast<char*>(::operator new(kSlabSize, std::nothrow));
            if (!slab)
                return nullptr;
            slabNext_ = slab;
            slabEnd_ = slab + kSlabSize;
        }
        void* block = slabNext_;
        slabNext_ += size;
        return block;
    }

    CWordLock lock_;
    void* free_[kClassCount] = {};
    char* slabNext_ = nullptr;
    char* slabEnd_ = nullptr;
};

// Never destroyed: records released after the program's statics are gone
// (a plug-in's late Release) still find their pool.
CRecordPools& Pools() noexcept
{
    static CRecordPools* pools = new CRecordPools();
    return *pools;
}

} // namespace

void* AllocateRecordMemory(size_t size) noexcept
{
    if (size > kLargestPooled)
        return ::operator new(size, std::nothrow);
    return Pools().Allocate(size);
}

void FreeRecordMemory(void* memory, size_t size) noexcept
{
    if (!memory)
        return;
    if (size > kLargestPooled) {
        ::operator delete(memory);
        return;
    }
    Pools().Free(memory, size);
}

} // namespace kinovane
