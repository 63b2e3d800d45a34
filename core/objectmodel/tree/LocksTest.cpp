// The object model's re-entrant lock: nested holds of one thread, and other
// threads kept out until the outermost hold is given up.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "tree/Locks.h"

namespace kinovane {
namespace {

// Another thread that takes the lock once, as soon as it can. A check that it
// got in waits for that (with a limit that only catches a hang); a check that
// it is kept out first waits until it has started to try.
class CContender {
public:
    explicit CContender(CCriticalSection& lock)
        : thread_([this, &lock] {
              started_.set_value();
              lock.Enter();
              entered_ = true;
              gotIn_.set_value();
              lock.Leave();
          })
    {
    }
    ~CContender() { thread_.join(); }
    // Whether it is still kept out a while after it began to try.
    bool StaysOut()
    {
        if (started_.get_future().wait_for(kHangLimit) != std::future_status::ready)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return !entered_;
    }
    // Whether it gets in.
    bool GetsIn() { return gotIn_.get_future().wait_for(kHangLimit) == std::future_status::ready; }

private:
    static constexpr std::chrono::seconds kHangLimit{30};
    std::promise<void> started_;
    std::promise<void> gotIn_;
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
    EXPECT_TRUE(other.StaysOut()) << "a nested hold was given up as if it were the last";
    lock.Leave();
    EXPECT_TRUE(other.GetsIn());
    EXPECT_TRUE(CContender(lock).GetsIn());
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
        EXPECT_TRUE(other.StaysOut());
        outer.Unlock();
        EXPECT_TRUE(other.GetsIn());
    }
    // The release took its hold back and the inner guard gave it up again.
    EXPECT_TRUE(CContender(lock).GetsIn());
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
