// The owners of GDI handles: each gives its handle back to the system when it
// goes, on every path out of the code that made it.
#pragma once

#include <windows.h>

#include <utility>

namespace kinovane {

// A GDI object (pen, brush, font, bitmap, region) deleted when the holder goes.
template <class Handle>
class CGdiObject {
public:
    CGdiObject() noexcept = default;
    explicit CGdiObject(Handle handle) noexcept : handle_(handle) {}
    ~CGdiObject() { Reset(); }
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;
    CGdiObject(CGdiObject&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    CGdiObject& operator=(CGdiObject&& other) noexcept
    {
        if (this != &other)
            Reset(std::exchange(other.handle_, nullptr));
        return *this;
    }
    // Deletes the held object and holds `handle` instead.
    void Reset(Handle handle = nullptr) noexcept
    {
        if (handle_)
            DeleteObject(handle_);
        handle_ = handle;
    }
    // Gives the object up without deleting it.
    Handle Release() noexcept { return std::exchange(handle_, nullptr); }
    Handle Get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != nullptr; }

private:
    Handle handle_ = nullptr;
};

// Selects an object into a device context for the guard's life; a null
// object selects nothing. The object must outlive the guard.
class CSelectObject {
public:
    CSelectObject(HDC dc, HGDIOBJ object) noexcept : dc_(dc), old_(dc && object ? SelectObject(dc, object) : nullptr) {}
    ~CSelectObject()
    {
        if (old_)
            SelectObject(dc_, old_);
    }
    CSelectObject(const CSelectObject&) = delete;
    CSelectObject& operator=(const CSelectObject&) = delete;
    // Selects another object of the kind for the rest of the guard's life (a
    // null object selects nothing); the one the context held before the
    // guard's first selection is still the one put back.
    void Select(HGDIOBJ object) noexcept
    {
        if (!dc_ || !object)
            return;
        const HGDIOBJ before = SelectObject(dc_, object);
        if (!old_)
            old_ = before;
    }

private:
    HDC dc_;
    HGDIOBJ old_;
};

// The device context of a window (GetDC), or of the screen for a null window;
// released when the holder goes. Dc() is null when the system gave none.
class CWindowDc {
public:
    explicit CWindowDc(HWND window) noexcept : window_(window), dc_(GetDC(window)) {}
    ~CWindowDc()
    {
        if (dc_)
            ReleaseDC(window_, dc_);
    }
    CWindowDc(const CWindowDc&) = delete;
    CWindowDc& operator=(const CWindowDc&) = delete;
    HDC Dc() const noexcept { return dc_; }
    explicit operator bool() const noexcept { return dc_ != nullptr; }

private:
    HWND window_;
    HDC dc_;
};

// A memory device context compatible with `like` (the screen for null),
// deleted when the holder goes. Dc() is null when it could not be made.
class CMemoryDc {
public:
    explicit CMemoryDc(HDC like) noexcept : dc_(CreateCompatibleDC(like)) {}
    ~CMemoryDc()
    {
        if (dc_)
            DeleteDC(dc_);
    }
    CMemoryDc(const CMemoryDc&) = delete;
    CMemoryDc& operator=(const CMemoryDc&) = delete;
    HDC Dc() const noexcept { return dc_; }
    explicit operator bool() const noexcept { return dc_ != nullptr; }

private:
    HDC dc_;
};

// The device context to paint a window with: the one a WM_PAINT's wParam
// brings (as WM_PRINTCLIENT sends) or one from BeginPaint, ended with EndPaint.
class CPaintContext {
public:
    CPaintContext(HWND window, WPARAM given) noexcept : window_(window), dc_(reinterpret_cast<HDC>(given))
    {
        if (!dc_) {
            dc_ = BeginPaint(window, &paint_);
            begun_ = true;
        }
    }
    ~CPaintContext()
    {
        if (begun_)
            EndPaint(window_, &paint_);
    }
    CPaintContext(const CPaintContext&) = delete;
    CPaintContext& operator=(const CPaintContext&) = delete;
    HDC Dc() const noexcept { return dc_; }

private:
    HWND window_;
    HDC dc_;
    bool begun_ = false;
    PAINTSTRUCT paint_{};
};

// A 32-bit BI_RGB DIB section of width x height (rows top-down or bottom-up)
// and, in `bits`, its first byte; empty (and `bits` null) when the size is
// not positive or the system refuses.
inline CGdiObject<HBITMAP> CreateDib32(HDC dc, int width, int height, bool topDown, void** bits) noexcept
{
    *bits = nullptr;
    if (width <= 0 || height <= 0)
        return CGdiObject<HBITMAP>();
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = topDown ? -height : height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    CGdiObject<HBITMAP> bitmap(CreateDIBSection(dc, &info, DIB_RGB_COLORS, bits, nullptr, 0));
    if (!bitmap || !*bits) {
        *bits = nullptr;
        return CGdiObject<HBITMAP>();
    }
    return bitmap;
}

} // namespace kinovane
