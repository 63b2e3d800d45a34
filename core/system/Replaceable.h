// A process-wide function that the program provides and a test may put its
// own in place of (a dialog, a menu): reading and replacing it are guarded,
// the call itself runs outside the guard so that it may take its time. Every
// such seam of the program is one of these (scripts/chores.txt holds to it).
#pragma once

#include <atomic>
#include <mutex>
#include <utility>

namespace kinovane {

template <typename Function>
class CReplaceable {
public:
    // Puts `next` in place (an empty function restores the default); answers
    // the one before.
    Function Replace(Function next)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        replaced_.store(static_cast<bool>(next), std::memory_order_release);
        return std::exchange(current_, std::move(next));
    }
    // Whether a function is in place, without the guard or a copy: a look
    // that a seam read many times a second takes before Current.
    bool Replaced() const noexcept { return replaced_.load(std::memory_order_acquire); }
    // A copy of what is in place; empty means the default.
    Function Current() const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return current_;
    }

private:
    mutable std::mutex mutex_;
    Function current_{};
    std::atomic<bool> replaced_{false};
};

} // namespace kinovane
