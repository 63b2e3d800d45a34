// A modeless window run as if it were modal: its owner is disabled while a
// nested message loop runs, and the window ends the loop itself by posting
// its end message. Unlike a dialog box the window keeps full control of its
// keys: each key message for it or its children is first offered to it, and
// only reaches translation and dispatch when the window lets it through.
#pragma once

#include <windows.h>

#include "WindowRouting.h"
#include "com/HeldReference.h"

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

// The dialog procedure of a reference-counted object behind a modeless
// dialog: the window holds one reference from its creation to WM_NCDESTROY.
// The object answers OnDialogInit(window) (WM_INITDIALOG's answer),
// HandleMessage(message, wParam, lParam, result) (true when it handled the
// message; `result` is the answer) and OnDialogGone() (the window is gone).
template <class T>
INT_PTR CALLBACK HeldDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = DialogObject<T>(window, message, lParam);
    if (message == WM_INITDIALOG)
        return self->OnDialogInit(window);
    if (!self)
        return FALSE;
    if (message == WM_NCDESTROY) {
        ForgetDialogObject(window);
        self->OnDialogGone();
        ReleaseReference(self);
        return FALSE;
    }
    LRESULT result = 0;
    if (!self->HandleMessage(message, wParam, lParam, result))
        return FALSE;
    SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
    return TRUE;
}

// Creates the modeless dialog of template `id` over `owner` for `object`,
// which the window then holds; null (and nothing held) when it fails.
template <class T>
HWND CreateHeldDialog(T* object, UINT id, HWND owner) noexcept
{
    NewReference(object);
    HWND window = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), owner, &HeldDialogProc<T>,
                                     reinterpret_cast<LPARAM>(object));
    if (!window)
        ReleaseReference(object);
    return window;
}

// The object behind a window made by CreateHeldDialog for T; null for any other window.
template <class T>
T* HeldDialogObject(HWND window) noexcept
{
    if (!window || GetWindowLongPtrW(window, DWLP_DLGPROC) != reinterpret_cast<LONG_PTR>(&HeldDialogProc<T>))
        return nullptr;
    return reinterpret_cast<T*>(GetWindowLongPtrW(window, DWLP_USER));
}

} // namespace kinovane::uikit
