// The window procedure that hands each message of a window to the C++ object
// that created it. The object passes itself as the last argument of
// CreateWindowEx; the window keeps it in GWLP_USERDATA from WM_NCCREATE to
// WM_NCDESTROY, and messages outside that span go to DefWindowProc.
//
// The object declares `friend struct WindowRouting<Object>;` and has
//   void AttachWindow(HWND window) noexcept;  // the handle; null after WM_NCDESTROY
//   LRESULT RouteMessage(UINT message, WPARAM wParam, LPARAM lParam);
// An exception from RouteMessage never crosses the system's call: the message
// then gets DefWindowProc's answer, as if the object had not handled it.
#pragma once

#include <windows.h>

namespace kinovane {

template <class Object>
struct WindowRouting {
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
    {
        auto* object = reinterpret_cast<Object*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == WM_NCCREATE) {
            object = static_cast<Object*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
            if (object) {
                SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
                object->AttachWindow(window);
            }
        }
        if (!object)
            return DefWindowProcW(window, message, wParam, lParam);
        LRESULT result = 0;
        try {
            result = object->RouteMessage(message, wParam, lParam);
        } catch (...) {
            result = DefWindowProcW(window, message, wParam, lParam);
        }
        if (message == WM_NCDESTROY) {
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            object->AttachWindow(nullptr);
        }
        return result;
    }
};

} // namespace kinovane
