// Reading and packing the window messages that the toolkit routes.
#pragma once

#include <windows.h>

namespace kinovane {

// Notifications of the item and range controls to their parent element,
// named as the system names its own window messages.
enum : UINT {
    UIM_COMMAND = 0x1480,
    UIM_NOTIFY = 0x1481,
    UIM_HOTCHANGE = 0x1482,
};

// The signed wheel delta of a wheel message.
inline int UiWheelDelta(WPARAM wparam)
{
    return short(HIWORD(wparam));
}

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
