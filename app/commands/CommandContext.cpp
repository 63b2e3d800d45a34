/*
 * Reads the held Shift and Ctrl keys; a negative GetKeyState value means down.
 */
#include "CommandContext.h"

namespace kinovane::commands {

LONG CurrentModifierKeys() noexcept
{
    LONG keys = 0;
    if (GetKeyState(VK_SHIFT) < 0)
        keys |= kShiftKey;
    if (GetKeyState(VK_CONTROL) < 0)
        keys |= kCtrlKey;
    return keys;
}

} // namespace kinovane::commands
