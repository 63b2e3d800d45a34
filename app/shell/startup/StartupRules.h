// The small rules of start-up that do not need a window: the registration
// switches of the command line, the frame's first rectangle and the edges of
// the status bar's parts.
#pragma once

#include <windows.h>

#include <array>

namespace kinovane::shell {

// True when a '-' or '/' is followed by exactly "RegServer" or "UnregServer"
// (the whole rest of the line, case ignored): the program then ends at once.
bool IsRegistrationSwitch(const char* commandLine) noexcept;

// min(desktop, 900 x 700), centred on the desktop.
RECT FrameRectForDesktop(const RECT& desktop) noexcept;

// Right edges of the four status-bar parts for a client width; negative edges
// are passed on as they are, the last part runs to the end (-1).
std::array<int, 4> StatusPartEdges(int clientWidth) noexcept;

} // namespace kinovane::shell
