// The frame's pop-up menus are tracked through one replaceable function, as
// its questions reach the user through the replaceable reporter: tests answer
// a menu without showing it.
#pragma once

#include <windows.h>

#include <functional>

namespace kinovane::shell {

// Shows `menu` at the screen point, owned by `owner`, and answers the chosen
// command, 0 for none.
using MenuTracker = std::function<UINT(HMENU menu, POINT screen, HWND owner)>;
// Replaces the tracker (an empty function restores TrackPopupMenu); returns
// the one before.
MenuTracker SetMenuTracker(MenuTracker tracker);

// TrackPopupMenu with TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, or the
// tracker put in its place.
UINT TrackMenu(HMENU menu, POINT screen, HWND owner) noexcept;

} // namespace kinovane::shell
