// A process-wide function that the program provides and a test may put its
// own in place of (a dialog, a menu): reading and replacing it are guarded,
// the call itself runs outside the guard so that it may take its time. Every
// such seam of the program is one of these (scripts/chores.txt holds to it).
#pragma once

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
        return std::exchange(current_, std::move(next));
    }
    // A copy of what is in place; empty means the default.
    Function Current() const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return current_;
    }

private:
    mutable std::mutex mutex_;
    Function current_{};
};

} // namespace kinovane
