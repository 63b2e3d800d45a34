// A pool of items of one type handed out from blocks of a fixed number of
// items. Items are never given back one by one: the pool only grows, and
// everything it made is destroyed with it in one pass. The event recorder
// takes its entries from such pools, so recording a long composite change
// costs one heap allocation per block instead of one per entry.
#pragma once

#include <windows.h>

#include <cstddef>
#include <new>
#include <vector>

namespace kinovane {

template <typename Item, size_t PerBlock>
class CFixedBlockPool {
    static_assert(PerBlock > 0);

public:
    CFixedBlockPool() noexcept = default;
    ~CFixedBlockPool()
    {
        for (Block* block : blocks_)
            delete block;
    }
    CFixedBlockPool(const CFixedBlockPool&) = delete;
    CFixedBlockPool& operator=(const CFixedBlockPool&) = delete;

    // The next unused item, as constructed when its block was made; null when
    // a new block is needed and cannot be had (items handed out stay valid).
    Item* Allocate() noexcept
    {
        if ((blocks_.empty() || blocks_.back()->used == LONG(PerBlock)) && !Grow())
            return nullptr;
        Block* last = blocks_.back();
        return &last->items[last->used++];
    }

    size_t BlockCount() const noexcept { return blocks_.size(); }

private:
    // All items of a block are constructed with it and destroyed with it,
    // whether or not they were handed out.
    struct Block {
        LONG used = 0;
        Item items[PerBlock]{};
    };

    bool Grow() noexcept
    {
        try {
            // Room for the new block first, growing the list geometrically.
            if (blocks_.size() == blocks_.capacity())
                blocks_.reserve(blocks_.empty() ? 4 : blocks_.size() * 2);
        } catch (const std::bad_alloc&) {
            return false;
        }
        Block* block = new (std::nothrow) Block();
        if (!block)
            return false;
        blocks_.push_back(block);
        return true;
    }

    std::vector<Block*> blocks_;
};

} // namespace kinovane
