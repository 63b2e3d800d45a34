// A modeless window run as if it were modal: its owner is disabled while a
// nested message loop runs, and the window ends the loop itself by posting
// its end message. Unlike a dialog box the window keeps full control of its
// keys: each key message for it or its children is first offered to it, and
// only reaches translation and dispatch when the window lets it through.
#pragma once

#include <windows.h>

namespace kinovane::uikit {

// Sent to the window for every key message (WM_KEYFIRST to WM_KEYLAST)
// addressed to it or a descendant, with the MSG as lParam: 0 keeps the key
// from being translated and dispatched.
inline constexpr UINT kMsgModalKeyQuery = 0x83FE;
// Posted to end the loop; wParam is the loop's result.
inline constexpr UINT kMsgEndModal = 0x83FF;

// Shows the window, disables its parent and pumps messages until the window's
// end message has been dispatched; then re-enables the parent as it was,
// destroys the window and answers the message's wParam. 0 at once when the
// window does not exist. A WM_QUIT ends the loop too: the window is destroyed,
// the quit is posted again for the outer loop and the answer is 0.
INT_PTR RunModalWindow(HWND window) noexcept;
// Posts the end message with `result`.
void EndModalWindow(HWND window, INT_PTR result) noexcept;

} // namespace kinovane::uikit
