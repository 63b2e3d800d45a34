#include "tree/Locks.h"

namespace kinovane {

void CWordLock::WaitForWord() noexcept
{
    // Marked contended before each wait, so that the holder's release wakes
    // a waiter; whoever finds the word free takes it (still marked, which at
    // worst costs one wake that nobody needed).
    LONG contended = kContended;
    while (word_.exchange(kContended, std::memory_order_acquire) != kFree)
        WaitOnAddress(&word_, &contended, sizeof contended, INFINITE);
}

void CWordLock::WakeWaiter() noexcept
{
    WakeByAddressSingle(&word_);
}

// Constant-initialised: usable from any static initialiser, and nothing to
// tear down at exit.
namespace locks {
constinit CCriticalSection tree;
constinit CCriticalSection property;
} // namespace locks

} // namespace kinovane
