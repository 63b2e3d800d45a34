/*
 * Works in screen coordinates throughout: a centred position is computed first, then clamped, and
 * the window moves only once, at the end.
 */
#include "WindowPlacement.h"

#include <algorithm>

namespace kinovane::uikit {

void CentreOverOwner(HWND window) noexcept
{
    RECT own{}, over{};
    if (!window || !GetWindowRect(window, &own))
        return;
    const HWND owner = GetWindow(window, GW_OWNER);
    if (!owner || !GetWindowRect(owner, &over))
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &over, 0);
    const LONG width = own.right - own.left, height = own.bottom - own.top;
    // An owner spanning 300 to 700 and a window 200 wide give 300 + (400 - 200) / 2 = 400.
    POINT place{over.left + (over.right - over.left - width) / 2, over.top + (over.bottom - over.top - height) / 2};
    // An owner near a screen edge must not push the window off the screen.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    const RECT landed{place.x, place.y, place.x + width, place.y + height};
    if (GetMonitorInfoW(MonitorFromRect(&landed, MONITOR_DEFAULTTONEAREST), &monitor)) {
        const RECT& work = monitor.rcWork;
        // The outer max lets the left edge win: with work area 0 to 1000 and width 1200, min gives
        // at most -200 and max restores 0.
        place.x = std::max(work.left, std::min(place.x, work.right - width));
        place.y = std::max(work.top, std::min(place.y, work.bottom - height));
    }
    SetWindowPos(window, nullptr, place.x, place.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace kinovane::uikit
