// The object model's re-entrant lock: nested holds of one thread, and other
// threads kept out until the outermost hold is given up.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tree/Locks.h"

namespace kinovane {
namespace {

// Another thread that takes the lock once, as soon as it can.
class CContender {
public:
    explicit CContender(CCriticalSection& lock)
        : thread_([this, &lock] {
              lock.Enter();
              entered_ = true;
              lock.Leave();
          })
    {
    }
    ~CContender() { thread_.join(); }
    // Whether it got in within a short wait.
    bool GetsInSoon() const
    {
        for (int i = 0; i < 25 && !entered_; ++i)
            Sleep(2);
        return entered_;
    }
    // Waits until it got in.
    bool GotIn()
    {
        thread_.join();
        thread_ = std::thread([] {});
        return entered_;
    }

private:
    std::atomic<bool> entered_{false};
    std::thread thread_;
};

TEST(LocksTest, NestedHoldsKeepOtherThreadsOutUntilTheOutermostEnds)
{
    CCriticalSection lock;
    lock.Enter();
    lock.Enter();
    lock.Enter();
    lock.Leave();
    lock.Leave();
    CContender other(lock);
    EXPECT_FALSE(other.GetsInSoon()) << "a nested hold was given up as if it were the last";
    lock.Leave();
    EXPECT_TRUE(other.GotIn());
    EXPECT_TRUE(CContender(lock).GetsInSoon());
}

TEST(LocksTest, ReleasingOneHoldAroundACallbackKeepsTheOuterHolds)
{
    CCriticalSection lock;
    CLockGuard outer(lock);
    {
        CLockGuard inner(lock);
        // One hold given up: the outer one still keeps other threads out.
        CLockRelease release(lock);
        CContender other(lock);
        EXPECT_FALSE(other.GetsInSoon());
        outer.Unlock();
        EXPECT_TRUE(other.GotIn());
    }
    // The release took its hold back and the inner guard gave it up again.
    EXPECT_TRUE(CContender(lock).GetsInSoon());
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
