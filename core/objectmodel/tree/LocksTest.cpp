// The object model's re-entrant lock: nested holds of one thread, and other
// threads kept out until the outermost hold is given up.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tree/Locks.h"

namespace kinovane {
namespace {

// Whether another thread can take the lock within a short wait.
bool OtherThreadGetsIn(CCriticalSection& lock)
{
    std::atomic<bool> entered{false};
    std::thread other([&] {
        lock.Enter();
        entered = true;
        lock.Leave();
    });
    for (int i = 0; i < 50 && !entered; ++i)
        Sleep(2);
    const bool result = entered;
    if (!result) {
        // Let it in so that it can end.
        while (!entered)
            Sleep(1);
    }
    other.join();
    return result;
}

TEST(LocksTest, NestedHoldsKeepOtherThreadsOutUntilTheOutermostEnds)
{
    CCriticalSection lock;
    lock.Enter();
    lock.Enter();
    lock.Enter();
    lock.Leave();
    lock.Leave();
    std::atomic<bool> entered{false};
    std::thread other([&] {
        lock.Enter();
        entered = true;
        lock.Leave();
    });
    Sleep(30);
    EXPECT_FALSE(entered) << "a nested hold was given up as if it were the last";
    lock.Leave();
    other.join();
    EXPECT_TRUE(entered);
    EXPECT_TRUE(OtherThreadGetsIn(lock));
}

TEST(LocksTest, ReleasingOneHoldAroundACallbackKeepsTheOuterHolds)
{
    CCriticalSection lock;
    CLockGuard outer(lock);
    {
        CLockGuard inner(lock);
        // One hold given up: the outer one still keeps other threads out.
        CLockRelease release(lock);
        std::atomic<bool> entered{false};
        std::thread other([&] {
            lock.Enter();
            entered = true;
            lock.Leave();
        });
        Sleep(30);
        EXPECT_FALSE(entered);
        outer.Unlock();
        other.join();
        EXPECT_TRUE(entered);
    }
    // The release took its hold back and the inner guard gave it up again.
    EXPECT_TRUE(OtherThreadGetsIn(lock));
}

TEST(LocksTest, ManyThreadsCountUnderTheLockWithoutLosingAnIncrement)
{
    CCriticalSection lock;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                CLockGuard outer(lock);
                CLockGuard inner(lock);
                ++counter;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 80000);
}

} // namespace
} // namespace kinovane
