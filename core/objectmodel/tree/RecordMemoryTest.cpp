// Record memory: blocks of a size are handed out again after they were given
// back, large records go to the heap, and threads may share the pools.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "tree/RecordMemory.h"

namespace kinovane {
namespace {

TEST(RecordMemoryTest, GivenBackBlocksServeTheNextRecordsOfTheirSize)
{
    // All four sizes are pooled, 512 being the largest that is. With an alignment of 16, a size of
    // 24 falls into class (24 - 1) / 16 = 1, whose blocks have 32 bytes.
    for (size_t size : {24u, 168u, 200u, 512u}) {
        std::vector<void*> first;
        for (int i = 0; i < 1000; ++i) {
            void* block = AllocateRecordMemory(size);
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u) << size;
            // Filling the block also overwrites its first bytes, where a free block keeps the link
            // to the next one; the pool must not need that link while the block is out.
            std::memset(block, 0xAB, size);
            first.push_back(block);
        }
        // All 1000 blocks are still held here, so a set smaller than the list means two records
        // share memory.
        EXPECT_EQ(std::set<void*>(first.begin(), first.end()).size(), first.size()) << "a block handed out twice";
        for (void* block : first)
            FreeRecordMemory(block, size);
        const std::set<void*> earlier(first.begin(), first.end());
        size_t reused = 0;
        std::vector<void*> second;
        for (int i = 0; i < 1000; ++i) {
            second.push_back(AllocateRecordMemory(size));
            // The lists hand out the block freed last first, so the second round comes in another
            // order; addresses are therefore looked up in a set, each adding 0 or 1.
            reused += earlier.count(second.back());
        }
        EXPECT_EQ(reused, second.size()) << "blocks of " << size << " bytes were not kept for reuse";
        for (void* block : second)
            FreeRecordMemory(block, size);
    }
}

TEST(RecordMemoryTest, LargeRecordsAndNullAreHandled)
{
    // Sizes above 512 bypass the pools. The size given back must be the same, because it alone
    // decides whether the block goes to the heap or onto a free list.
    void* large = AllocateRecordMemory(64 * 1024);
    ASSERT_NE(large, nullptr);
    std::memset(large, 0, 64 * 1024);
    FreeRecordMemory(large, 64 * 1024);
    FreeRecordMemory(nullptr, 100);
}

TEST(RecordMemoryTest, ThreadsTakeAndGiveBackBlocksAtOnce)
{
    std::vector<std::thread> threads;
    // Each thread adds only to its own element, so the counts need no lock; they are read after
    // the joins.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &failures] {
            std::vector<unsigned char*> blocks;
            for (int round = 0; round < 20; ++round) {
                for (int i = 0; i < 500; ++i) {
                    auto* block = static_cast<unsigned char*>(AllocateRecordMemory(96));
                    // The thread's number marks its blocks: if another thread were given the same
                    // one, its fill would replace these bytes and the count below would fall short
                    // of 96.
                    std::memset(block, t, 96);
                    blocks.push_back(block);
                }
                for (unsigned char* block : blocks) {
                    failures[t] += std::count(block, block + 96, static_cast<unsigned char>(t)) != 96;
                    // Blocks go back after each round, so the next round may receive ones that
                    // another thread has just freed.
                    FreeRecordMemory(block, 96);
                }
                blocks.clear();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0)) << "a block was shared between threads";
}

} // namespace
} // namespace kinovane
