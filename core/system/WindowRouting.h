// The window procedure that hands each message of a window to the C++ object
// that created it. The object passes itself as the last argument of
// CreateWindowEx; the window keeps it in GWLP_USERDATA from WM_NCCREATE to
// WM_NCDESTROY, and messages outside that span go to DefWindowProc.
//
// The object declares `friend struct WindowRouting<Object>;` and has
//   void AttachWindow(HWND window) noexcept;  // the handle; null after WM_NCDESTROY
//   LRESULT RouteMessage(UINT message, WPARAM wParam, LPARAM lParam);
// Dialogs keep their object through DialogObject below.
//
// An exception from RouteMessage never crosses the system's call: the message
// then gets DefWindowProc's answer, as if the object had not handled it. An
// object that names a holder (`using RoutingHold = ComPtr<Object>;`) is held
// while a message of its window is handled, so that a message that lets go of
// it does not end it under the call; an object whose own destruction destroys
// its window names none. The one place a window or dialog keeps its object.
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
        [[maybe_unused]] const auto held = Hold(object);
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

    // The object lets go of its window before destroying it: later messages
    // of the window, WM_NCDESTROY included, go to DefWindowProc.
    static void Detach(HWND window) noexcept
    {
        if (window && IsWindow(window))
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    }

private:
    static auto Hold(Object* object) noexcept
    {
        if constexpr (requires { typename Object::RoutingHold; })
            return typename Object::RoutingHold(object);
        else
            return 0;
    }
};

// The object a dialog keeps: the value given at WM_INITDIALOG (the last
// argument of DialogBoxParam or CreateDialogParam, or what a hook's
// structure carries), kept in DWLP_USER until ForgetDialogObject; null before
// WM_INITDIALOG. A dialog procedure starts with
//   auto* state = DialogObject<State>(dialog, message, lParam);
template <class Object>
Object* DialogObject(HWND dialog, UINT message, LPARAM kept) noexcept
{
    if (message == WM_INITDIALOG)
        SetWindowLongPtrW(dialog, DWLP_USER, kept);
    return reinterpret_cast<Object*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

// Later messages of the dialog find no object.
inline void ForgetDialogObject(HWND dialog) noexcept
{
    SetWindowLongPtrW(dialog, DWLP_USER, 0);
}

} // namespace kinovane
