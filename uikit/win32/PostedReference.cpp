#include "PostedReference.h"
#include "com/HeldReference.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

namespace kinovane::uikit {

namespace {

struct Posted {
    HWND target;
    UINT message;
    WPARAM wParam;
    IUnknown* object;
};

constexpr UINT_PTR kWatchSubclass = 0x4B50524Eu;

// Windows and their queues belong to one thread: so does the ledger.
std::vector<Posted>& Ledger() noexcept
{
    thread_local std::vector<Posted> ledger;
    return ledger;
}

bool Matches(const Posted& posted, HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    return posted.target == window && posted.message == message && posted.wParam == wParam &&
           reinterpret_cast<LPARAM>(posted.object) == lParam;
}

// Takes the entry of a message out of the ledger; false when it holds none.
bool Forget(HWND window, UINT message, WPARAM wParam, LPARAM lParam, IUnknown** object) noexcept
{
    std::vector<Posted>& ledger = Ledger();
    const auto found = std::find_if(ledger.begin(), ledger.end(), [&](const Posted& posted) {
        return Matches(posted, window, message, wParam, lParam);
    });
    if (found == ledger.end())
        return false;
    if (object)
        *object = found->object;
    ledger.erase(found);
    return true;
}

// The window is going: what is still queued for it will never arrive.
void ReleaseUndelivered(HWND window) noexcept
{
    std::vector<UINT> messages;
    for (const Posted& posted : Ledger()) {
        if (posted.target == window && std::find(messages.begin(), messages.end(), posted.message) == messages.end())
            messages.push_back(posted.message);
    }
    for (UINT message : messages) {
        MSG queued;
        while (PeekMessageW(&queued, window, message, message, PM_REMOVE | PM_NOYIELD)) {
            IUnknown* object = nullptr;
            if (Forget(window, queued.message, queued.wParam, queued.lParam, &object))
                ReleaseReference(object);
        }
    }
    // Entries whose messages left the queue without reaching the window
    // (taken by a loop that drops other windows' messages) were never seen.
    std::vector<Posted>& ledger = Ledger();
    for (auto it = ledger.begin(); it != ledger.end();) {
        if (it->target == window) {
            ReleaseReference(it->object);
            it = ledger.erase(it);
        } else {
            ++it;
        }
    }
}

LRESULT CALLBACK WatchProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(window, &WatchProcedure, kWatchSubclass);
        ReleaseUndelivered(window);
        return DefSubclassProc(window, message, wParam, lParam);
    }
    // Delivered: from here the reference is the receiver's.
    if (Forget(window, message, wParam, lParam, nullptr) &&
        std::none_of(Ledger().begin(), Ledger().end(), [window](const Posted& p) { return p.target == window; }))
        RemoveWindowSubclass(window, &WatchProcedure, kWatchSubclass);
    return DefSubclassProc(window, message, wParam, lParam);
}

} // namespace

bool PostReference(HWND target, UINT message, WPARAM wParam, IUnknown* object) noexcept
{
    if (!object)
        return false;
    NewReference(object);
    try {
        Ledger().reserve(Ledger().size() + 1);
    } catch (...) {
        ReleaseReference(object);
        return false;
    }
    // The watch goes on before the message can arrive.
    if (!target || !IsWindow(target) || !SetWindowSubclass(target, &WatchProcedure, kWatchSubclass, 0) ||
        !PostMessageW(target, message, wParam, reinterpret_cast<LPARAM>(object))) {
        ReleaseReference(object);
        return false;
    }
    Ledger().push_back(Posted{target, message, wParam, object});
    return true;
}

size_t PendingReferences() noexcept
{
    return Ledger().size();
}

} // namespace kinovane::uikit
