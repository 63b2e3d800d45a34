// The plain Win32 windows of the toolkit's helpers: one window procedure that
// hands every message to the C++ object that created the window.
#pragma once

#include <windows.h>

namespace kinovane::uikit {

// The module that holds this code: the program, or the component library
// that compiles the toolkit in. Window classes are registered in it.
HINSTANCE CodeModule() noexcept;

class CWindowBase {
public:
    CWindowBase() noexcept = default;
    CWindowBase(const CWindowBase&) = delete;
    CWindowBase& operator=(const CWindowBase&) = delete;
    // Destroys the window when it still exists.
    virtual ~CWindowBase();

    HWND Handle() const noexcept { return window_; }
    bool Exists() const noexcept { return window_ != nullptr && IsWindow(window_); }

protected:
    // Creates the window under a class of this module registered on first use
    // (double clicks on, arrow cursor, no background brush). Null on failure.
    HWND CreateWindowOfClass(const wchar_t* className, DWORD exStyle, DWORD style, const RECT& rect, HWND parent,
                             UINT_PTR id = 0) noexcept;

    // Handles one message; the default passes it to DefWindowProc.
    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam) noexcept
    {
        return DefWindowProcW(window_, message, wParam, lParam);
    }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND window_ = nullptr;
};

// A device context for painting: the one a WM_PAINT's wParam brings (as
// WM_PRINTCLIENT sends) or one from BeginPaint.
class CPaintContext {
public:
    CPaintContext(HWND window, WPARAM given) noexcept;
    ~CPaintContext();
    CPaintContext(const CPaintContext&) = delete;
    CPaintContext& operator=(const CPaintContext&) = delete;
    HDC Dc() const noexcept { return dc_; }

private:
    HWND window_;
    HDC dc_;
    bool begun_ = false;
    PAINTSTRUCT paint_{};
};

// A GDI object deleted when the holder goes.
template <class Handle>
class CGdiObject {
public:
    CGdiObject() noexcept = default;
    explicit CGdiObject(Handle handle) noexcept : handle_(handle) {}
    ~CGdiObject() { Reset(); }
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;
    void Reset(Handle handle = nullptr) noexcept
    {
        if (handle_)
            DeleteObject(handle_);
        handle_ = handle;
    }
    Handle Get() const noexcept { return handle_; }

private:
    Handle handle_ = nullptr;
};

// Selects an object into a device context for the holder's life.
class CSelectObject {
public:
    CSelectObject(HDC dc, HGDIOBJ object) noexcept : dc_(dc), old_(object ? SelectObject(dc, object) : nullptr) {}
    ~CSelectObject()
    {
        if (old_)
            SelectObject(dc_, old_);
    }
    CSelectObject(const CSelectObject&) = delete;
    CSelectObject& operator=(const CSelectObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

// The signed client point of a mouse message.
inline POINT PointOf(LPARAM lParam) noexcept
{
    return POINT{short(LOWORD(lParam)), short(HIWORD(lParam))};
}

// Fills a rectangle with a system colour.
void FillSysColor(HDC dc, const RECT& rect, int sysColor) noexcept;

} // namespace kinovane::uikit
