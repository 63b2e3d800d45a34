// Fixed-block pools: growth by whole blocks and one-pass destruction.
#include "tree/FixedBlockPool.h"

#include <gtest/gtest.h>

#include <set>

namespace kinovane {
namespace {

// Counts its constructions and destructions.
struct CountedItem {
    static inline int alive = 0;
    static inline int made = 0;
    int value = 0;
    CountedItem() { ++alive, ++made; }
    ~CountedItem() { --alive; }
};

template <size_t PerBlock>
void CheckGrowth(size_t allocations, size_t expectedBlocks)
{
    // The counters are static and shared by every instantiation of this template, so each run has
    // to start them from zero.
    CountedItem::alive = CountedItem::made = 0;
    {
        CFixedBlockPool<CountedItem, PerBlock> pool;
        std::set<CountedItem*> handedOut;
        CountedItem* first = nullptr;
        for (size_t i = 0; i < allocations; ++i) {
            CountedItem* item = pool.Allocate();
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->value, 0) << "handed out as constructed";
            // The nonzero mark makes an item that is handed out twice fail the zero check above,
            // and leaves 1 in the first item for the check after growth.
            item->value = int(i) + 1;
            handedOut.insert(item);
            if (!first)
                first = item;
        }
        EXPECT_EQ(handedOut.size(), allocations) << "every item is a different one";
        EXPECT_EQ(pool.BlockCount(), expectedBlocks) << allocations << " of " << PerBlock;
        EXPECT_EQ(CountedItem::made, int(expectedBlocks * PerBlock)) << "whole blocks are constructed";
        if (first) {
            EXPECT_EQ(first->value, 1) << "growing leaves earlier items in place";
        }
    }
    // Read after the inner scope has closed, when the pool's destructor has run; inside it the
    // items would still count as alive.
    EXPECT_EQ(CountedItem::alive, 0) << "the pool destroys every item it made";
}

TEST(FixedBlockPool, GrowsByWholeBlocksAndDestroysEverything)
{
    CheckGrowth<32>(0, 0);
    CheckGrowth<32>(32, 1);
    CheckGrowth<32>(33, 2);
    CheckGrowth<8>(8, 1);
    CheckGrowth<8>(9, 2);
    // 257 is two full blocks of 128 and one item more, which takes three blocks and 384
    // constructed items.
    CheckGrowth<128>(257, 3);
}

} // namespace
} // namespace kinovane
