#include "tree/RecordMemory.h"

#include <windows.h>

#include <memory_resource>
#include <new>

namespace kinovane {

namespace {

// Larger records (meshes, textures) are few: they take the heap's blocks.
constexpr size_t kLargestPooled = 512;

class CRecordPools {
public:
    void* Allocate(size_t size) noexcept
    {
        AcquireSRWLockExclusive(&lock_);
        void* memory = nullptr;
        try {
            memory = pools_.allocate(size);
        } catch (const std::bad_alloc&) {
        }
        ReleaseSRWLockExclusive(&lock_);
        return memory;
    }
    void Free(void* memory, size_t size) noexcept
    {
        AcquireSRWLockExclusive(&lock_);
        pools_.deallocate(memory, size);
        ReleaseSRWLockExclusive(&lock_);
    }

private:
    SRWLOCK lock_ = SRWLOCK_INIT;
    std::pmr::unsynchronized_pool_resource pools_{std::pmr::pool_options{0, kLargestPooled}};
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
