// The plain Win32 windows of the toolkit's helpers: one window procedure that
// hands every message to the C++ object that created the window.
#pragma once

#include "GdiObjects.h"
#include "WindowRouting.h"

#include <windows.h>

#include <string_view>

namespace kinovane::uikit {

// The module that holds this code: the program, or the component library
// that compiles the toolkit in. Window classes are registered in it.
HINSTANCE CodeModule() noexcept;

// Owns at most one window, created on the calling thread and used only there.
// When the window is destroyed from outside, Handle() becomes null.
class CWindowBase {
public:
    CWindowBase() noexcept = default;
    CWindowBase(const CWindowBase&) = delete;
    CWindowBase& operator=(const CWindowBase&) = delete;
    // Destroys the window when it still exists, after cutting it off from the
    // object: the derived class sees none of the destruction messages.
    virtual ~CWindowBase();

    HWND Handle() const noexcept { return window_; }
    bool Exists() const noexcept { return window_ != nullptr && IsWindow(window_); }

protected:
    // Creates the window under a class of this module registered on first use
    // (double clicks on, arrow cursor, no background brush). Null on failure,
    // and when this object already has a window.
    HWND CreateWindowOfClass(const wchar_t* className, DWORD exStyle, DWORD style, const RECT& rect, HWND parent,
                             UINT_PTR id = 0) noexcept;

    // Handles one message; the default passes it to DefWindowProc. An exception
    // thrown here is swallowed and the message goes to DefWindowProc instead.
    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam) noexcept
    {
        return DefWindowProcW(window_, message, wParam, lParam);
    }

private:
    friend struct WindowRouting<CWindowBase>;
    void AttachWindow(HWND window) noexcept { window_ = window; }
    LRESULT RouteMessage(UINT message, WPARAM wParam, LPARAM lParam) { return HandleMessage(message, wParam, lParam); }

    HWND window_ = nullptr;
};

// The signed client point of a mouse message.
inline POINT PointOf(LPARAM lParam) noexcept
{
    return POINT{short(LOWORD(lParam)), short(HIWORD(lParam))};
}

// Answers WM_GETTEXTLENGTH and WM_GETTEXT with `text`, as a window whose
// contents are no caption gives them to whoever reads the window's state:
// the length, or the characters that fit the buffer with a terminator.
LRESULT AnswerTextQuery(UINT message, WPARAM wParam, LPARAM lParam, std::wstring_view text) noexcept;

// Fills a rectangle with a system colour.
void FillSysColor(HDC dc, const RECT& rect, int sysColor) noexcept;

} // namespace kinovane::uikit
