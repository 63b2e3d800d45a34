/*
 * Stateless start-up helpers: a scan of the command line and layout arithmetic on plain numbers.
 */
#include "StartupRules.h"

#include <algorithm>

namespace kinovane::shell {

bool IsRegistrationSwitch(const char* commandLine) noexcept
{
    if (!commandLine)
        return false;
    for (const char* at = commandLine; *at; at = CharNextA(at)) {
        if (*at != '-' && *at != '/')
            continue;
        // The whole tail is compared, so "/x -RegServer" matches at its second switch character,
        // but "-RegServer /x" never does.
        const char* rest = CharNextA(at);
        if (lstrcmpiA(rest, "UnregServer") == 0 || lstrcmpiA(rest, "RegServer") == 0)
            return true;
    }
    return false;
}

RECT FrameRectForDesktop(const RECT& desktop) noexcept
{
    const LONG desktopWidth = desktop.right - desktop.left;
    const LONG desktopHeight = desktop.bottom - desktop.top;
    const LONG width = std::min<LONG>(desktopWidth, 900);
    const LONG height = std::min<LONG>(desktopHeight, 700);
    // A 1920 x 1080 desktop gives left 510, top 190, right 1410, bottom 890.
    const LONG left = (desktopWidth - width) / 2;
    const LONG top = (desktopHeight - height) / 2;
    return RECT{left, top, left + width, top + height};
}

std::array<int, 4> StatusPartEdges(int clientWidth) noexcept
{
    // A width of 1000 gives 525, 675, 800 and -1.
    return {clientWidth - 475, clientWidth - 325, clientWidth - 200, -1};
}

} // namespace kinovane::shell
