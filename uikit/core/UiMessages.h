// Reading and packing the window messages that the toolkit routes.
#pragma once

#include <windows.h>

namespace kinovane {

// Mouse messages that carry a position (the wheel is not one of them).
inline bool IsUiMouseMessage(UINT message)
{
    return message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK;
}

// Keyboard messages, which go towards the focus element.
inline bool IsUiKeyMessage(UINT message)
{
    return message >= 0x100 && message <= 0x108;
}

// The signed position packed in a mouse message.
inline POINT UiPointOf(LPARAM lparam)
{
    return {short(LOWORD(lparam)), short(HIWORD(lparam))};
}

inline LPARAM UiPackPoint(int x, int y)
{
    return MAKELPARAM(WORD(short(x)), WORD(short(y)));
}

} // namespace kinovane
