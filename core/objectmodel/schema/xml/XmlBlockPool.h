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
        while (m_first) {
            Block* next = m_first->next;
            for (std::size_t i = 0; i < m_first->count; ++i)
                m_first->At(i)->~T();
            delete m_first;
            m_first = next;
        }
    }

    // The next free item of the last block, or of a new block when that one is
    // full; null when no block can be allocated.
    T* Allocate()
    {
        if (!m_last || m_last->count == kItemsPerBlock) {
            Block* block = new (std::nothrow) Block;
            if (!block)
                return nullptr;
            (m_last ? m_last->next : m_first) = block;
            m_last = block;
        }
        T* item = ::new (m_last->Slot(m_last->count)) T();
        ++m_last->count;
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

    Block* m_first = nullptr;
    Block* m_last = nullptr;
};
