// What the message loop does with a keyboard message before it translates
// it: text typed into an edit box passes untouched; otherwise the docking
// splitter may translate it as an accelerator, a key binding of the user
// interface may fire, and the pane holding the focus may consume it.
#pragma once

#include <windows.h>

#include <ole2.h>

#include <functional>

namespace kinovane::shell {

class CAcceleratorTable;

// The frame's query to the pane that holds the focus (WPARAM 0, LPARAM the MSG*).
inline constexpr UINT kMsgForwardMessage = 0x037F;

// The modifier mask (Ctrl 1, Alt 2, Shift 4) of the keys held now. Tests put
// their own reader in place; an empty function restores the key state's.
using ModifierReader = std::function<DWORD()>;
ModifierReader SetModifierReader(ModifierReader reader);
DWORD HeldModifiers() noexcept;

// Non-zero: translate and dispatch the message; 0: it was consumed.
BOOL RouteKeyMessage(MSG* message, HWND frame, IOleInPlaceActiveObject* splitter, CAcceleratorTable* table) noexcept;

// F10 or Alt pressed and released with no other key or click between opens
// the menu bar. The system's default handling does the same, but only for a
// window that passes its key messages on to it: the trees, edit boxes and
// views handle their own keys and never do, so the frame watches the
// messages its loop takes instead.
class CMenuBarKey {
public:
    // Follows a message that routing left to be dispatched (`passed`); true
    // for the key release that opens the menu bar, which the caller does
    // instead of dispatching the message.
    bool OpensMenuBar(const MSG& message, BOOL passed, DWORD heldModifiers) noexcept;

private:
    // The key whose lone press waits for its release; 0 when none.
    WPARAM pressed_ = 0;
};

} // namespace kinovane::shell
