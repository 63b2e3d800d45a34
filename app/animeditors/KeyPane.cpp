/*
 * Provides the window behaviour and drawing helpers that the name panes and grids build on. A pane
 * message is offered to the scroll handler first and then to the shared handling of painting,
 * cursor and redraw timer; what is left returns to the derived class. Painting goes through a
 * cached bitmap, and redraw requests are either immediate or merged by a timer.
 */
#include "KeyPane.h"

namespace kinovane::animeditors {

namespace {

constexpr UINT_PTR kRedrawTimer = 2;

} // namespace

// An opaque text call with no characters fills the rectangle with the background colour. That
// colour stays set in `dc` afterwards.
void FillSolid(HDC dc, const RECT& rect, COLORREF colour) noexcept
{
    SetBkColor(dc, colour);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
}

CGdiObject<HFONT> PaneFont(HWND window, int points) noexcept
{
    CWindowDc dc(window);
    // A negative height asks for character height rather than cell height. Seven points at 96 dpi
    // give -9; 96 is also assumed when no DC is available.
    const int height = -MulDiv(points, dc ? GetDeviceCaps(dc.Dc(), LOGPIXELSY) : 96, 72);
    return CGdiObject<HFONT>(CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                         OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                                         VARIABLE_PITCH | FF_SWISS, L"MS Sans Serif"));
}

LPCWSTR RulerOrToolCursor(bool onRuler, bool onEndMarker, int tool) noexcept
{
    if (onRuler)
        return onEndMarker ? IDC_SIZEWE : IDC_ARROW;
    if (tool == kToolZoom)
        return IDC_SIZEWE;
    if (tool == kToolCreateFrame || tool == kToolCreateInitialPose)
        return IDC_CROSS;
    return nullptr;
}

// Division truncates, so short distances are raised to one unit in their direction. At width 11,
// 25 pixels give 2 frames and -4 gives -1.
int GridAutoScrollStep(int bar, int distance, int frameWidth, const std::function<void(int rows)>& scrollRows)
{
    const int step = distance / (bar == SB_HORZ ? frameWidth : kRowHeight);
    const int units = step ? step : (distance > 0 ? 1 : -1);
    if (bar == SB_HORZ)
        return units;
    // The callback has already moved the rows, hence the answer of 0.
    scrollRows(units);
    return 0;
}

HWND CKeyPane::CreatePane(const wchar_t* className, DWORD scrollStyle, HWND parent) noexcept
{
    return CreateWindowOfClass(className, WS_EX_CLIENTEDGE,
                               WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | scrollStyle,
                               RECT{0, 0, 5, 5}, parent);
}

void CKeyPane::Refresh(bool now) noexcept
{
    // The ranges are updated at once even when the redraw waits for the timer.
    UpdateScrollRanges();
    if (now)
        InvalidateRect(Handle(), nullptr, FALSE);
    else
        ScheduleRedraw();
}

void CKeyPane::PaintBuffered(WPARAM given, CGdiObject<HBITMAP>& back, SIZE& backSize,
                             void (*draw)(CKeyPane& pane, HDC dc, const RECT& client)) noexcept
{
    CPaintContext paint(Handle(), given);
    RECT client{};
    GetClientRect(Handle(), &client);
    if (client.right <= 0 || client.bottom <= 0)
        return;
    CMemoryDc memory(paint.Dc());
    // A failed creation leaves `back` empty, so the next paint tries again even though the size
    // already matches.
    if (!back || backSize.cx != client.right || backSize.cy != client.bottom) {
        void* bits = nullptr;
        back = CreateDib32(paint.Dc(), client.right, client.bottom, true, &bits);
        backSize = {client.right, client.bottom};
    }
    if (!memory || !back)
        return;
    CSelectObject bitmap(memory.Dc(), back.Get());
    // `draw` has to cover the whole client: the bitmap may still hold the previous picture, and
    // the window background is never erased.
    draw(*this, memory.Dc(), client);
    BitBlt(paint.Dc(), 0, 0, client.right, client.bottom, memory.Dc(), 0, 0, SRCCOPY);
}

POINT CKeyPane::CursorInClient() const noexcept
{
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToClient(Handle(), &cursor);
    return cursor;
}

void CKeyPane::ScheduleRedraw() noexcept
{
    // Setting a timer that is already running restarts it, so a burst of requests ends in one
    // redraw 100 ms after the last of them.
    SetTimer(Handle(), kRedrawTimer, 100, nullptr);
}

bool CKeyPane::HandlePaneMessage(uikit::CScrollHandler& scroll, UINT message, WPARAM wParam, LPARAM lParam,
                                 LRESULT& result) noexcept
{
    bool handled = false;
    result = scroll.HandleMessage(message, wParam, lParam, handled);
    if (handled) {
        if (message == uikit::kAutoScrollStep)
            OnAutoScrolled();
        return true;
    }
    result = 0;
    switch (message) {
    case WM_ERASEBKGND:
        // Claims the background as erased, which avoids flicker before the buffered copy.
        result = 1;
        return true;
    case WM_PAINT:
    case WM_PRINTCLIENT:
        Paint(wParam);
        return true;
    case WM_SETCURSOR: {
        POINT at{};
        GetCursorPos(&at);
        ScreenToClient(Handle(), &at);
        // Child windows and the non-client area, such as the scroll bar, keep their default
        // cursors.
        const LPCWSTR cursor = HWND(wParam) == Handle() && LOWORD(lParam) == HTCLIENT ? CursorAt(at) : nullptr;
        if (!cursor)
            return false;
        SetCursor(LoadCursorW(nullptr, cursor));
        result = TRUE;
        return true;
    }
    case WM_TIMER:
        if (wParam != kRedrawTimer)
            return false;
        // Windows timers repeat, so this one is stopped to make it fire once per request.
        KillTimer(Handle(), kRedrawTimer);
        InvalidateRect(Handle(), nullptr, FALSE);
        return true;
    default:
        return false;
    }
}

} // namespace kinovane::animeditors
