#include "tree/Locks.h"

namespace kinovane {

CWordLock::~CWordLock()
{
    // Emptied, so that a use after the end (a static torn down later) makes another.
    if (HANDLE semaphore = semaphore_.exchange(nullptr, std::memory_order_acq_rel))
        CloseHandle(semaphore);
}

HANDLE CWordLock::Semaphore() noexcept
{
    for (;;) {
        if (HANDLE semaphore = semaphore_.load(std::memory_order_acquire))
            return semaphore;
        if (HANDLE made = CreateSemaphoreW(nullptr, 0, LONG_MAX, nullptr)) {
            HANDLE none = nullptr;
            if (semaphore_.compare_exchange_strong(none, made, std::memory_order_acq_rel))
                return made;
            CloseHandle(made); // another thread's came first
            continue;
        }
        // No handle to be had just now: the turn is only delayed.
        Sleep(1);
    }
}

void CWordLock::WaitForTurn() noexcept
{
    WaitForSingleObject(Semaphore(), INFINITE);
}

void CWordLock::HandOver() noexcept
{
    ReleaseSemaphore(Semaphore(), 1, nullptr);
}

// Constant-initialised: usable from any static initialiser.
namespace locks {
constinit CCriticalSection g_tree;
constinit CCriticalSection g_property;
} // namespace locks

} // namespace kinovane
