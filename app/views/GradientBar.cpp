/*
 * Implements two small child windows, a draggable three-colour gradient bar and a plain colour
 * swatch. BuildGradient renders the bar into a bitmap once, and Paint copies it and inverts a
 * marker at the current position. Mouse messages change that position and tell the notify window
 * when a drag begins, moves and ends. BuildGradient needs the window to exist, since it takes its
 * size from the client area.
 */
#include "GradientBar.h"

#include "LerpColor.h"

#include <cstdint>

namespace kinovane::views {

namespace {

constexpr DWORD kChildStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

// A COLORREF (red in the low byte) as a pixel of a 32-bit DIB (blue low).
std::uint32_t DibPixel(COLORREF color) noexcept
{
    return (std::uint32_t(GetRValue(color)) << 16) | (std::uint32_t(GetGValue(color)) << 8) | GetBValue(color);
}

} // namespace

// Copies the bitmap at its own size, without scaling. A null handle or one GetObjectW cannot
// describe draws nothing.
void BlitBitmap(HDC dc, HBITMAP bitmap, int x, int y) noexcept
{
    BITMAP size{};
    if (!bitmap || !GetObjectW(bitmap, sizeof(size), &size))
        return;
    CMemoryDc memory(dc);
    if (!memory)
        return;
    const CSelectObject selected(memory.Dc(), bitmap);
    BitBlt(dc, x, y, size.bmWidth, size.bmHeight, memory.Dc(), 0, 0, SRCCOPY);
}

// ---- gradient bar -----------------------------------------------------------------------------------------------

bool CGradientBar::Create(HWND parent, const RECT& rect) noexcept
{
    return CreateWindowOfClass(L"GradientBar", 0, kChildStyle, rect, parent) != nullptr;
}

void CGradientBar::BuildGradient(COLORREF left, COLORREF middle, COLORREF right) noexcept
{
    RECT client{};
    if (Exists())
        GetClientRect(Handle(), &client);
    const int width = client.right;
    const int height = client.bottom;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A positive height makes the rows bottom-up, which has no effect here because all rows are
    // the same.
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const CWindowDc screen(nullptr);
    gradient_.Reset(CreateDIBSection(screen.Dc(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    // A bar without width has no columns to colour.
    if (!bits || width < 1 || height < 1)
        return;
    auto* pixels = static_cast<std::uint32_t*>(bits);
    for (int i = 0; i < width; ++i) {
        const double x = double(i) / double(width);
        // Each half of the bar blends over its own 0 to 1 range. At width 200, column 50 lies
        // halfway from left to middle, column 100 is at the start of the second half, and column
        // 199 reaches 0.99 of the way to right.
        const COLORREF color =
            x >= 0.5 ? uikit::LerpColor(middle, right, (x - 0.5) * 2) : uikit::LerpColor(left, middle, x * 2);
        const std::uint32_t pixel = DibPixel(color);
        for (int row = 0; row < height; ++row)
            pixels[std::size_t(row) * std::size_t(width) + std::size_t(i)] = pixel;
    }
}

// Takes a fraction of the bar's width, from 0 to 1. Unlike a drag it sends no notification, so the
// notify window may call it without being called back.
void CGradientBar::SetPosition(float position, bool redraw) noexcept
{
    position_ = position;
    if (redraw && Exists())
        InvalidateRect(Handle(), nullptr, FALSE);
}

void CGradientBar::Notify(UINT message) noexcept
{
    if (notifyWindow_)
        SendMessageW(notifyWindow_, message, 0, reinterpret_cast<LPARAM>(Handle()));
}

void CGradientBar::OnMouseMove(int x) noexcept
{
    if (!dragging_)
        return;
    RECT client{};
    GetClientRect(Handle(), &client);
    // The mouse is captured during a drag, so x can lie outside the bar: at width 200, x 250 gives
    // 1.25 and is held at 1, and x -10 is held at 0.
    float position = client.right > 0 ? float(x) / float(client.right) : 0.0f;
    if (position < 0)
        position = 0;
    if (position > 1)
        position = 1;
    // Stored before the notification, which is sent synchronously, so the receiver already finds
    // the new position.
    position_ = position;
    Notify(kGradientDragMoved);
    InvalidateRect(Handle(), nullptr, FALSE);
}

void CGradientBar::Paint(WPARAM given) noexcept
{
    const CPaintContext paint(Handle(), given);
    RECT client{};
    GetClientRect(Handle(), &client);
    // The gradient has to be drawn afresh first, because inverting over an old marker would wipe
    // it out.
    BlitBitmap(paint.Dc(), gradient_.Get(), 0, 0);
    // Centres the three columns: width 200 at position 0.5 gives 99, covering 99 to 101. At
    // position 0 the first column is -1 and is clipped.
    const int marker = int(float(client.right) * position_ + 0.5f) - 1;
    PatBlt(paint.Dc(), marker, 0, 3, client.bottom, DSTINVERT);
}

LRESULT CGradientBar::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
    case WM_DESTROY:
    // Nothing is erased, since painting covers the bar and an erase would flicker.
    case WM_ERASEBKGND:
        return 0;
    case WM_PAINT:
        Paint(wParam);
        return 0;
    case WM_LBUTTONDOWN:
        SetCapture(Handle());
        // Set before OnMouseMove, which ignores moves without a drag; the press itself thus moves
        // the marker, and the receiver gets the begin message before the first move.
        dragging_ = true;
        Notify(kGradientDragBegan);
        OnMouseMove(uikit::PointOf(lParam).x);
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(uikit::PointOf(lParam).x);
        return 0;
    case WM_LBUTTONUP:
        // Releasing the capture brings WM_CAPTURECHANGED, and the drag ends there. Losing the
        // capture to another window takes the same path, so each drag ends with one notification.
        ReleaseCapture();
        return 0;
    case WM_CAPTURECHANGED:
        if (dragging_)
            Notify(kGradientDragEnded);
        dragging_ = false;
        return 0;
    default:
        return Default(message, wParam, lParam);
    }
}

// ---- colour swatch ----------------------------------------------------------------------------------------------

bool CBarWindow::Create(HWND parent, const RECT& rect) noexcept
{
    return CreateWindowOfClass(L"BarWindow", 0, kChildStyle, rect, parent) != nullptr;
}

void CBarWindow::SetValue(LONG value, bool redraw) noexcept
{
    value_ = value;
    if (redraw && Exists())
        InvalidateRect(Handle(), nullptr, FALSE);
}

LRESULT CBarWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ERASEBKGND)
        return 0;
    if (message == WM_PAINT) {
        const CPaintContext paint(Handle(), wParam);
        RECT client{};
        GetClientRect(Handle(), &client);
        // The top byte is cleared because GDI gives it a special meaning in a COLORREF, such as a
        // palette index.
        const CGdiObject<HBRUSH> brush(CreateSolidBrush(COLORREF(value_) & 0xFFFFFF));
        FillRect(paint.Dc(), &client, brush.Get());
        return 0;
    }
    return Default(message, wParam, lParam);
}

} // namespace kinovane::views
