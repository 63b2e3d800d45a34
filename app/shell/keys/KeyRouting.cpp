#include "KeyRouting.h"

#include "AcceleratorTable.h"
#include "Replaceable.h"

#include <cwctype>

namespace kinovane::shell {

namespace {

// The keyboard messages of the older system headers end here (WM_KEYLAST).
constexpr UINT kLastKeyMessage = 0x108;

CReplaceable<ModifierReader>& Reader()
{
    static CReplaceable<ModifierReader> reader;
    return reader;
}

bool KeyHeld(int key) noexcept
{
    // The state as of the message being handled, not as the keyboard is now:
    // keys typed ahead while the program is busy (Ctrl down, Z down, both up)
    // would otherwise reach the binding with Ctrl already released.
    return (GetKeyState(key) & 0x8000) != 0;
}

// Keys that still go the whole way when an edit box has the focus.
bool IsNavigationKey(WPARAM key) noexcept
{
    return key == VK_TAB || key == VK_RETURN || key == VK_UP || key == VK_DOWN;
}

bool IsEditBox(HWND window) noexcept
{
    wchar_t name[257] = {};
    if (!window || !GetClassNameW(window, name, 257))
        return false;
    for (wchar_t* c = name; *c; ++c)
        *c = wchar_t(std::towlower(*c));
    return wcsstr(name, L"edit") != nullptr;
}

// Ctrl+Z and Ctrl+Y in an edit box that holds no text of its own typing
// (nothing typed since the box was filled or its text was committed): the
// box has nothing to undo, so they undo and redo the program's steps.
bool IsProgramUndoKey(const MSG& message, HWND box) noexcept
{
    if (message.message != WM_KEYDOWN || (message.wParam != 'Z' && message.wParam != 'Y'))
        return false;
    if (HeldModifiers() != kModifierCtrl)
        return false;
    return SendMessageW(box, EM_GETMODIFY, 0, 0) == 0;
}

} // namespace

ModifierReader SetModifierReader(ModifierReader reader)
{
    return Reader().Replace(std::move(reader));
}

DWORD HeldModifiers() noexcept
{
    if (const ModifierReader reader = Reader().Current())
        return reader();
    return (KeyHeld(VK_CONTROL) ? kModifierCtrl : 0) | (KeyHeld(VK_MENU) ? kModifierAlt : 0) |
           (KeyHeld(VK_SHIFT) ? kModifierShift : 0);
}

BOOL RouteKeyMessage(MSG* message, HWND frame, IOleInPlaceActiveObject* splitter, CAcceleratorTable* table) noexcept
{
    if (!message || message->message < WM_KEYFIRST || message->message > kLastKeyMessage)
        return TRUE;
    // A key that goes up in an edit box was held down for the table too.
    if (table && (message->message == WM_KEYUP || message->message == WM_SYSKEYUP))
        table->OnKeyUp(message->wParam);
    HWND focus = GetFocus();
    const bool editBox = IsEditBox(focus);
    if (editBox && IsProgramUndoKey(*message, focus)) {
        const bool bound =
            table && table->OnKeyDown(message->message, message->wParam, message->lParam, HeldModifiers());
        return bound ? FALSE : TRUE;
    }
    if ((message->message != WM_KEYDOWN || !IsNavigationKey(message->wParam)) && editBox)
        return TRUE;
    // Without a splitter nothing translated the message.
    BOOL result = !splitter || splitter->TranslateAccelerator(message) != S_OK;
    if (result && table && table->OnKeyDown(message->message, message->wParam, message->lParam, HeldModifiers()))
        result = FALSE;
    // The frame's child that holds the focus may want the key too.
    HWND target = focus;
    if (focus && frame && IsChild(frame, focus)) {
        while (target && GetParent(target) != frame)
            target = GetParent(target);
    }
    if (target && SendMessageW(target, kMsgForwardMessage, 0, reinterpret_cast<LPARAM>(message)) == 1)
        return FALSE;
    return result;
}

bool CMenuBarKey::OpensMenuBar(const MSG& message, BOOL passed, DWORD heldModifiers) noexcept
{
    const bool alt = message.wParam == VK_MENU || message.wParam == VK_LMENU || message.wParam == VK_RMENU;
    switch (message.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        if (message.lParam & (LPARAM(1) << 30))
            return false; // a held key repeats; it is still the lone press
        // Alt may show only in the message (bit 29 of a system key). Shift+F10
        // asks for a context menu, Ctrl+Alt types a character, and a binding
        // on the key takes it.
        const DWORD others = alt ? heldModifiers & ~kModifierAlt : heldModifiers;
        const bool altInMessage = !alt && message.message == WM_SYSKEYDOWN && (message.lParam & (LPARAM(1) << 29));
        const bool lone = passed && others == 0 && !altInMessage && (alt || message.wParam == VK_F10);
        pressed_ = lone ? (alt ? VK_MENU : VK_F10) : 0;
        return false;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        const bool opens = passed && pressed_ != 0 && pressed_ == (alt ? WPARAM(VK_MENU) : message.wParam);
        pressed_ = 0;
        return opens;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
    case WM_MOUSEWHEEL:
        // Alt held through a click modifies the click.
        pressed_ = 0;
        return false;
    default:
        return false;
    }
}

} // namespace kinovane::shell
