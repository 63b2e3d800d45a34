// Where a window of the program opens: over the window it belongs to, so
// that a dialog shows where the user was working.
#pragma once

#include <windows.h>

namespace kinovane::uikit {

// Moves `window` (its size kept) so that its centre is that of its owner's
// window rectangle, or of the work area without an owner; kept inside the
// work area of the monitor it lands on, its top-left corner first when it is
// larger than that.
void CentreOverOwner(HWND window) noexcept;

} // namespace kinovane::uikit
