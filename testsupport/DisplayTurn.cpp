/*
 * Passes the turn between processes through a named mutex, waited for on construction and given
 * back on destruction.
 */
#include "DisplayTurn.h"

namespace kinovane::testing {
namespace {

constexpr wchar_t kTurnName[] = L"KinovaneTestDisplayTurn";
constexpr DWORD kHangLimitMs = 120000;

} // namespace

CDisplayTurn::CDisplayTurn() : lock_(CreateMutexW(nullptr, FALSE, kTurnName))
{
    if (!lock_.Valid())
        return;
    const DWORD waited = WaitForSingleObject(lock_.Get(), kHangLimitMs);
    // An abandoned mutex is owned by its waiter too, so it counts as held.
    held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
}

CDisplayTurn::~CDisplayTurn()
{
    if (held_)
        ReleaseMutex(lock_.Get());
}

} // namespace kinovane::testing
