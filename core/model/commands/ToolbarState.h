// Asks the main tool bar and the main menu to refresh the states of their
// commands (their "Update" event).
#pragma once

#include "Kinovane_h.h"

namespace kinovane {

// "Update" without parameters on "./Schema/MainToolbar" and "./Schema/MainMenu"
// of the host's user-interface root, each one that exists. E_INVALIDARG
// without a host; the failure of GetUserInterface.
HRESULT UpdateMainToolbarState(IEditCharacter* host) noexcept;

} // namespace kinovane
