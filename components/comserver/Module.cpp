/*
 * Keeps the library's instance handle and lock count in two globals, both set by ModuleStart.
 */
#include "Module.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"

#include <atomic>
#include <string>

namespace kinovane {
namespace {

HINSTANCE g_instance = nullptr;
// Raised by class factories held from outside, by LockServer and by each living CModuleLock.
std::atomic<LONG> g_locks{0};
} // namespace

void ModuleStart(HINSTANCE instance) noexcept
{
    g_instance = instance;
    g_locks = 0;
}

HINSTANCE ModuleInstance() noexcept
{
    return g_instance;
}

void LockModule() noexcept
{
    ++g_locks;
}
void UnlockModule() noexcept
{
    --g_locks;
}
LONG ModuleLockCount() noexcept
{
    return g_locks;
}

} // namespace kinovane
