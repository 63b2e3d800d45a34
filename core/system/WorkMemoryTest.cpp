// Work memory: large blocks given back serve the next requests of their size
// with their pages still in memory, a block holds its whole size class, no
// more than the limit is kept, requests too large to serve are refused, and
// threads may share the blocks.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "WorkMemory.h"

namespace kinovane {
namespace {

DWORD StateOf(const void* block)
{
    MEMORY_BASIC_INFORMATION info{};
    VirtualQuery(block, &info, sizeof info);
    return info.State;
}

TEST(WorkMemoryTest, LargeBlocksGivenBackServeTheNextRequestsOfTheirSize)
{
    // Each pair asks twice within one size class.
    const struct {
        size_t first, second;
    } cases[] = {{64 * 1024, 64 * 1024}, {100 * 1000, 128 * 1024}, {3 * 1024 * 1024, 2 * 1024 * 1024 + 1}};
    for (const auto& c : cases) {
        auto* block = static_cast<unsigned char*>(AllocateWorkMemory(c.first));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u);
        std::memset(block, 0x5A, c.first);
        FreeWorkMemory(block, c.first);
        auto* again = static_cast<unsigned char*>(AllocateWorkMemory(c.second));
        EXPECT_EQ(again, block) << c.first << " then " << c.second << " bytes";
        EXPECT_EQ(StateOf(again), DWORD(MEM_COMMIT));
        std::memset(again, 0xA5, c.second);
        FreeWorkMemory(again, c.second);
    }
    // What is kept is counted while it waits, and no longer once it serves.
    const size_t keptBefore = KeptWorkMemory();
    void* waiting = AllocateWorkMemory(256 * 1024);
    const size_t keptWhileUsed = KeptWorkMemory();
    FreeWorkMemory(waiting, 256 * 1024);
    EXPECT_EQ(KeptWorkMemory(), keptWhileUsed + 256 * 1024);
    EXPECT_TRUE(WorkMemoryKeeps(200 * 1024)) << "a block of the class waits";
    void* served = AllocateWorkMemory(256 * 1024);
    EXPECT_EQ(KeptWorkMemory(), keptWhileUsed);
    FreeWorkMemory(served, 256 * 1024);
    EXPECT_LE(keptWhileUsed, keptBefore);
    // Small requests and null are the heap's.
    EXPECT_FALSE(WorkMemoryKeeps(100));
    void* small = AllocateWorkMemory(100);
    std::memset(small, 0, 100);
    FreeWorkMemory(small, 100);
    FreeWorkMemory(nullptr, 1 << 20);
}

TEST(WorkMemoryTest, ABlockHoldsItsRoomAndIsGivenBackAtTheSizeItGrewTo)
{
    const struct {
        size_t bytes, room;
    } cases[] = {{100, 100}, {64 * 1024, 64 * 1024}, {100 * 1000, 128 * 1024}, {3 * 1024 * 1024, 4 * 1024 * 1024}};
    for (const auto& c : cases) {
        EXPECT_EQ(WorkMemoryRoom(c.bytes), c.room) << c.bytes << " bytes";
        auto* block = static_cast<unsigned char*>(AllocateWorkMemory(c.bytes));
        std::memset(block, 0x5A, c.room);
        FreeWorkMemory(block, c.room);
        if (c.room == c.bytes)
            continue;
        // Given back in its class, it serves the next request of the class.
        void* again = AllocateWorkMemory(c.room);
        EXPECT_EQ(again, block) << c.bytes << " bytes";
        FreeWorkMemory(again, c.room);
    }
}

TEST(WorkMemoryTest, ListsGrownAgainReuseTheirBlocks)
{
    const void* first = nullptr;
    for (int round = 0; round < 2; ++round) {
        WorkVector<uint64_t> list;
        for (uint64_t i = 0; i < 300000; ++i)
            list.push_back(i);
        EXPECT_EQ(list[299999], 299999u);
        if (round == 0)
            first = list.data();
        else
            EXPECT_EQ(list.data(), first) << "the grown list did not find its last block again";
    }
}

TEST(WorkMemoryTest, NoMoreThanTheLimitIsKept)
{
    constexpr size_t kBlock = 8 * 1024 * 1024;
    std::vector<void*> blocks;
    for (int i = 0; i < 40; ++i)
        blocks.push_back(AllocateWorkMemory(kBlock));
    for (void* block : blocks)
        FreeWorkMemory(block, kBlock);
    // 128 MB hold at most sixteen of them; the rest went back to the system.
    const auto kept = std::count_if(blocks.begin(), blocks.end(), [](void* b) { return StateOf(b) == MEM_COMMIT; });
    EXPECT_LE(kept, 16);
    EXPECT_GE(kept, 1);
    void* again = AllocateWorkMemory(kBlock);
    EXPECT_EQ(StateOf(again), DWORD(MEM_COMMIT));
    EXPECT_NE(std::find(blocks.begin(), blocks.end(), again), blocks.end()) << "a kept block was not reused";
    FreeWorkMemory(again, kBlock);
}

TEST(WorkMemoryTest, RequestsTooLargeAreRefused)
{
    EXPECT_THROW(AllocateWorkMemory(size_t(1) << 50), std::bad_alloc);
    WorkAllocator<uint64_t> allocator;
    EXPECT_THROW(allocator.allocate(size_t(-1) / 4), std::bad_array_new_length);
    WorkVector<char> list;
    EXPECT_THROW(list.resize(size_t(1) << 50), std::bad_alloc);
    EXPECT_TRUE(list.empty());
}

TEST(WorkMemoryTest, ThreadsTakeAndGiveBackBlocksAtOnce)
{
    constexpr size_t kBlock = 128 * 1024;
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &failures] {
            for (int round = 0; round < 50; ++round) {
                std::vector<unsigned char*> blocks;
                for (int i = 0; i < 4; ++i) {
                    blocks.push_back(static_cast<unsigned char*>(AllocateWorkMemory(kBlock)));
                    std::memset(blocks.back(), t, kBlock);
                }
                for (unsigned char* block : blocks) {
                    failures[t] += std::count(block, block + kBlock, static_cast<unsigned char>(t)) != kBlock;
                    FreeWorkMemory(block, kBlock);
                }
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0)) << "a block was shared between threads";
}

} // namespace
} // namespace kinovane
