/*
 * Hands each pop-up menu to the installed tracker, or to TrackPopupMenu when none is set.
 */
#include "PopupMenus.h"

#include "Replaceable.h"

namespace kinovane::shell {

namespace {

CReplaceable<MenuTracker>& Tracker()
{
    static CReplaceable<MenuTracker> tracker;
    return tracker;
}

} // namespace

MenuTracker SetMenuTracker(MenuTracker tracker)
{
    return Tracker().Replace(std::move(tracker));
}

UINT TrackMenu(HMENU menu, POINT screen, HWND owner) noexcept
{
    // A local copy, so replacing the tracker during the call does not destroy the running
    // function.
    const MenuTracker tracker = Tracker().Current();
    if (!tracker)
        return UINT(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, screen.x, screen.y, 0, owner,
                                   nullptr));
    try {
        return tracker(menu, screen, owner);
    } catch (...) {
        // An exception may not leave a noexcept function; it counts as no choice.
        return 0;
    }
}

} // namespace kinovane::shell
