// The library as one COM server: its instance handle and the count of
// reasons for it to stay loaded.
#pragma once

#include <oaidl.h>

namespace kinovane {

// Called by the library's entry point.
void ModuleStart(HINSTANCE instance) noexcept;

HINSTANCE ModuleInstance() noexcept;

// The library may be unloaded only while the count is 0; it changes with
// interlocked operations, so any thread may take and drop a lock.
void LockModule() noexcept;
void UnlockModule() noexcept;
LONG ModuleLockCount() noexcept;

// Every component object holds one of these for its whole life, so that the
// library's code stays loaded while any of its objects exists.
class CModuleLock {
public:
    CModuleLock() noexcept { LockModule(); }
    ~CModuleLock() { UnlockModule(); }
    CModuleLock(const CModuleLock&) = delete;
    CModuleLock& operator=(const CModuleLock&) = delete;
};

} // namespace kinovane
