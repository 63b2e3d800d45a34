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

// A re-entrant lock. The object model takes its locks again and again in
// nested calls (a read of one object enters the tree lock a score of times);
// only the outermost hold of a thread goes to the critical section, the
// nested ones just count, without an interlocked instruction.
class CCriticalSection {
public:
    CCriticalSection() noexcept { InitializeCriticalSection(&section_); }
    ~CCriticalSection() { DeleteCriticalSection(&section_); }
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void Enter() noexcept
    {
        const DWORD me = GetCurrentThreadId();
        // Another thread's ID may be read here while it changes, but only
        // this thread ever stores its own ID.
        if (owner_.load(std::memory_order_relaxed) == me) {
            ++depth_;
            return;
        }
        EnterCriticalSection(&section_);
        owner_.store(me, std::memory_order_relaxed);
        depth_ = 1;
    }
    void Leave() noexcept
    {
        if (--depth_ > 0)
            return;
        owner_.store(0, std::memory_order_relaxed);
        LeaveCriticalSection(&section_);
    }
    // Whether any thread holds the lock at this moment (a hint: it may change
    // right after the answer).
    bool IsHeld() const noexcept { return owner_.load(std::memory_order_relaxed) != 0; }

private:
    CRITICAL_SECTION section_;
    std::atomic<DWORD> owner_{0};
    // Holds of the owning thread; touched only by the owner.
    unsigned depth_ = 0;
};

CCriticalSection& TreeLock() noexcept;
CCriticalSection& PropertyLock() noexcept;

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
