// The two process-wide locks of the object model.
//
// The tree lock guards tree links, names, flags, IDs, value, listener and
// referrer lists, the roots' tables and the event dispatch. It is re-entrant,
// so code that already holds it keeps it through nested callbacks. The value
// lock guards simple attribute values kept in native fields of classes,
// properties and model objects.
#pragma once

#include <windows.h>

namespace kinovane {

class CCriticalSection {
public:
    CCriticalSection() noexcept { InitializeCriticalSection(&section_); }
    ~CCriticalSection() { DeleteCriticalSection(&section_); }
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void Enter() noexcept { EnterCriticalSection(&section_); }
    void Leave() noexcept { LeaveCriticalSection(&section_); }

private:
    CRITICAL_SECTION section_;
};

CCriticalSection& TreeLock() noexcept;
CCriticalSection& PropertyLock() noexcept;

// Holds a lock for a scope.
class CLockGuard {
public:
    explicit CLockGuard(CCriticalSection& lock) noexcept : lock_(&lock) { lock_->Enter(); }
    ~CLockGuard() { if (lock_) lock_->Leave(); }
    CLockGuard(const CLockGuard&) = delete;
    CLockGuard& operator=(const CLockGuard&) = delete;
    // Gives the hold up early, before events are raised.
    void Unlock() noexcept { if (lock_) { lock_->Leave(); lock_ = nullptr; } }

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
