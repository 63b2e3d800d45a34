// The dialog procedure of a dialog whose state is a plain structure handed
// in at WM_INITDIALOG (the last argument of DialogBoxParam or
// CreateDialogParam). The dialog keeps the state through DialogObject from
// WM_INITDIALOG to WM_NCDESTROY; messages outside that span answer FALSE
// without reaching the handler. The handler answers each message as a
// dialog procedure would:
//   INT_PTR Handle(HWND dialog, State& state, UINT message, WPARAM wParam, LPARAM lParam);
// and is named once:
//   DialogBoxParamW(module, id, owner, DialogProcedure<State, Handle>, LPARAM(&state));
// An exception from the handler never crosses the system's call: the message
// then answers FALSE, as if the handler had not handled it.
#pragma once

#include "WindowRouting.h"

#include <windows.h>

namespace kinovane {

template <class State, INT_PTR (*Handle)(HWND dialog, State& state, UINT message, WPARAM wParam, LPARAM lParam)>
INT_PTR CALLBACK DialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    auto* state = DialogObject<State>(dialog, message, lParam);
    if (!state)
        return FALSE;
    INT_PTR answer = FALSE;
    try {
        answer = Handle(dialog, *state, message, wParam, lParam);
    } catch (...) {
        answer = FALSE;
    }
    if (message == WM_NCDESTROY)
        ForgetDialogObject(dialog);
    return answer;
}

} // namespace kinovane
