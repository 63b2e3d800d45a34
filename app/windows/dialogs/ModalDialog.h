// The modal run of a dialog object of this program: the object is handed to
// the dialog procedure, gets its window with WM_INITDIALOG and answers every
// message through its Handle(message, wParam, lParam); an exception that
// leaves Handle answers FALSE. The window lets go of the object once it
// has handled WM_DESTROY.
#pragma once

#include "WindowRouting.h"

#include <windows.h>
#include <commctrl.h>

#include <initializer_list>
#include <string>

namespace kinovane {

struct ModalDialog {
    // IDOK, IDCANCEL or what the dialog ended with; -1 when it could not open.
    template <class T>
    static INT_PTR Run(T* object, UINT id, HWND owner)
    {
        return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), owner, &Procedure<T>,
                               reinterpret_cast<LPARAM>(object));
    }

    template <class T>
    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* self = DialogObject<T>(window, message, lParam);
        if (!self)
            return FALSE;
        if (message == WM_INITDIALOG)
            self->window_ = window;
        INT_PTR answer = FALSE;
        try {
            answer = self->Handle(message, wParam, lParam);
        } catch (...) {
        }
        if (message == WM_DESTROY)
            ForgetDialogObject(window);
        return answer;
    }
};

// The whole text of a window or control.
inline std::wstring WindowText(HWND window)
{
    std::wstring text(size_t(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(window, text.data(), int(text.size()))));
    return text;
}

// The whole text of a dialog's control.
inline std::wstring DialogItemText(HWND dialog, int item)
{
    return WindowText(GetDlgItem(dialog, item));
}

// A string resource of the program; empty when it has none.
inline std::wstring ResourceText(UINT id)
{
    const wchar_t* text = nullptr;
    const int length = LoadStringW(GetModuleHandleW(nullptr), id, reinterpret_cast<wchar_t*>(&text), 0);
    return length > 0 && text ? std::wstring(text, size_t(length)) : std::wstring();
}

// Adds the pages of a dialog's tab control, in order.
inline void AddTabPages(HWND tab, std::initializer_list<const wchar_t*> pages) noexcept
{
    int index = 0;
    for (const wchar_t* page : pages) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<wchar_t*>(page);
        TabCtrl_InsertItem(tab, index++, &item);
    }
}

} // namespace kinovane
