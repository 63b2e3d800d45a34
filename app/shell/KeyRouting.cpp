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
    return (GetAsyncKeyState(key) & 0x8000) != 0;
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
    HWND focus = GetFocus();
    if ((message->message != WM_KEYDOWN || !IsNavigationKey(message->wParam)) && IsEditBox(focus))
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

} // namespace kinovane::shell
