// Watching handed-over windows for the keyboard focus: each window of the
// tree is subclassed, so that a pane learns when one of its windows gets
// the focus and which pane's window lost it.
#pragma once

#include <windows.h>

namespace kinovane {

class CPane;

// Watches window and every child window it has now for pane.
void WatchFocus(CPane* pane, HWND window) noexcept;
// Stops watching window and its child windows.
void UnwatchFocus(HWND window) noexcept;
// The pane that watches window, or null.
CPane* WatchingPane(HWND window) noexcept;

// The floating window of a pane: its messages go to the pane.
void HandFloatingWindowTo(CPane* pane, HWND window) noexcept;

} // namespace kinovane
