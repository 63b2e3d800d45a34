// Notifications from a control to its parent element.
#pragma once

#include "UiElement.h"

namespace kinovane {

// Through the parent's routing; nothing without a parent.
inline void UiNotifyParentRoute(CUiElement* parent, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (!parent)
        return;
    bool handled = false;
    parent->RouteMessage(message, wparam, lparam, handled);
}

// Straight to the parent's handler; nothing without a parent.
inline void UiNotifyParent(CUiElement* parent, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (!parent)
        return;
    bool handled = false;
    parent->OnMessage(message, wparam, lparam, handled);
}

inline LPARAM UiSender(CUiElement* sender)
{
    return reinterpret_cast<LPARAM>(sender);
}

} // namespace kinovane
