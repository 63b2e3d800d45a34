// The two process-wide locks of the object model.
//
// The tree lock guards tree links, names, flags, IDs, value, listener and
// referrer lists, the roots' tables and the event dispatch. It is re-entrant,
// so code that already holds it keeps it through nested callbacks. The value
// lock guards simple attribute values kept in native fields of classes,
// properties and model objects.
#pragma once

#include <windows.h>

#include <atomic>

namespace kinovane {

// A plain (not re-entrant) lock: a count of the threads that want it, taken
// and given back with one interlocked instruction each; a semaphore, made on
// the first contention, is waited on only when threads contend. A critical
// section or a slim lock calls into the system for every hold, and under
// Wine a slim lock's release wakes through a shared table even when nobody
// waits. Needs no set-up at run time.
class CWordLock {
public:
    constexpr CWordLock() noexcept = default;
    ~CWordLock();
    CWordLock(const CWordLock&) = delete;
    CWordLock& operator=(const CWordLock&) = delete;

    void Lock() noexcept
    {
        if (wanting_.fetch_add(1, std::memory_order_acquire) != 0)
            WaitForTurn();
    }
    void Unlock() noexcept
    {
        if (wanting_.fetch_sub(1, std::memory_order_release) != 1)
            HandOver();
    }

private:
    void WaitForTurn() noexcept;
    void HandOver() noexcept;
    HANDLE Semaphore() noexcept;

    std::atomic<LONG> wanting_{0};
    std::atomic<HANDLE> semaphore_{nullptr};
};

// A re-entrant lock. The object model takes its locks again and again in
// nested calls (a read of one object enters the tree lock a score of times);
// only the outermost hold of a thread takes the word lock, the nested ones
// just count, without an interlocked instruction. It needs no set-up at run
// time, so the process-wide locks are plain globals that a caller reaches
// without a call or a check of a function's static.
class CCriticalSection {
public:
    constexpr CCriticalSection() noexcept = default;
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void Enter() noexcept
    {
        const DWORD me = CurrentThreadId();
        // Another thread's ID may be read here while it changes, but only
        // this thread ever stores its own ID.
        if (owner_.load(std::memory_order_relaxed) == me) {
            ++depth_;
            return;
        }
        word_.Lock();
        owner_.store(me, std::memory_order_relaxed);
        depth_ = 1;
    }
    void Leave() noexcept
    {
        if (--depth_ > 0)
            return;
        owner_.store(0, std::memory_order_relaxed);
        word_.Unlock();
    }
    // Whether any thread holds the lock at this moment (a hint: it may change
    // right after the answer).
    bool IsHeld() const noexcept { return owner_.load(std::memory_order_relaxed) != 0; }

private:
    // GetCurrentThreadId without the call: the ID is the low half of the
    // thread block's client ID, which the GS segment points at on x64 (the
    // system's own function reads it there). A hold of the tree lock costs
    // little more than this. Read with a plain instruction: the compiler's
    // intrinsic takes the offset for a subscript of an empty array and warns
    // at every use.
    static DWORD CurrentThreadId() noexcept
    {
        DWORD id;
        __asm__("movl %%gs:0x48, %0" : "=r"(id));
        return id;
    }

    CWordLock word_;
    std::atomic<DWORD> owner_{0};
    // Holds of the owning thread; touched only by the owner.
    unsigned depth_ = 0;
};

namespace locks {
extern constinit CCriticalSection g_tree;
extern constinit CCriticalSection g_property;
} // namespace locks

inline CCriticalSection& TreeLock() noexcept
{
    return locks::g_tree;
}
inline CCriticalSection& PropertyLock() noexcept
{
    return locks::g_property;
}

// Holds a lock for a scope.
class CLockGuard {
public:
    explicit CLockGuard(CCriticalSection& lock) noexcept : lock_(&lock) { lock_->Enter(); }
    ~CLockGuard()
    {
        if (lock_)
            lock_->Leave();
    }
    CLockGuard(const CLockGuard&) = delete;
    CLockGuard& operator=(const CLockGuard&) = delete;
    // Gives the hold up early, before events are raised.
    void Unlock() noexcept
    {
        if (lock_) {
            lock_->Leave();
            lock_ = nullptr;
        }
    }

private:
    CCriticalSection* lock_;
};

class CTreeLockGuard : public CLockGuard {
public:
    CTreeLockGuard() noexcept : CLockGuard(TreeLock()) {}
};

// Releases one hold of a held lock for a scope (around a listener callback)
// and takes it again afterwards.
class CLockRelease {
public:
    explicit CLockRelease(CCriticalSection& lock) noexcept : lock_(lock) { lock_.Leave(); }
    ~CLockRelease() { lock_.Enter(); }
    CLockRelease(const CLockRelease&) = delete;
    CLockRelease& operator=(const CLockRelease&) = delete;

private:
    CCriticalSection& lock_;
};

} // namespace kinovane
