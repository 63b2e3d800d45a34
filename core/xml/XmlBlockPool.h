// A pool that hands out items from blocks of 256 and frees them all at once.
#pragma once

#include <cstddef>
#include <new>

// Items are constructed in place as they are taken and are never returned one
// by one, so a pointer to an item stays valid for the life of the pool. That is
// what lets the element tree link its nodes with plain pointers.
template <class T>
class CXmlBlockPool {
public:
    static constexpr std::size_t kItemsPerBlock = 256;

    CXmlBlockPool() = default;
    CXmlBlockPool(const CXmlBlockPool&) = delete;
    CXmlBlockPool& operator=(const CXmlBlockPool&) = delete;

    ~CXmlBlockPool()
    {
        while (first_) {
            Block* next = first_->next;
            for (std::size_t i = 0; i < first_->count; ++i)
                first_->At(i)->~T();
            delete first_;
            first_ = next;
        }
    }

    // The next free item of the last block, or of a new block when that one is
    // full; null when no block can be allocated.
    T* Allocate()
    {
        if (!last_ || last_->count == kItemsPerBlock) {
            Block* block = new (std::nothrow) Block;
            if (!block)
                return nullptr;
            (last_ ? last_->next : first_) = block;
            last_ = block;
        }
        T* item = ::new (last_->Slot(last_->count)) T();
        ++last_->count;
        return item;
    }

private:
    struct Block {
        Block* next = nullptr;
        std::size_t count = 0;
        alignas(T) unsigned char storage[kItemsPerBlock * sizeof(T)];

        void* Slot(std::size_t index) { return storage + index * sizeof(T); }
        T* At(std::size_t index) { return std::launder(static_cast<T*>(Slot(index))); }
    };

    Block* first_ = nullptr;
    Block* last_ = nullptr;
};
