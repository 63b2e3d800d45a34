#include "tree/Locks.h"

namespace kinovane {

// Function-local statics: created on first use by any thread, destroyed at exit
// after every root has shut down.
CCriticalSection& TreeLock() noexcept
{
    static CCriticalSection lock;
    return lock;
}

CCriticalSection& PropertyLock() noexcept
{
    static CCriticalSection lock;
    return lock;
}

} // namespace kinovane
