/*
 * Turns scroll-bar requests, wheel turns and drags beyond the client area into positions of the
 * window's standard scroll bars. The bars themselves hold range, page and position; the handler
 * keeps no copy and asks them afresh. HandleMessage passes a message to its routine, which writes
 * the wanted position, reads back what the bar accepted and tells the owner only if that differs
 * from before. A captured drag that leaves the client area starts a timer, whose callback has no
 * object and so sends kAutoScrollStep to the window, which must route it back to HandleMessage.
 */
#include "ScrollHandler.h"

#include <algorithm>
#include <cstdlib>

namespace kinovane::uikit {

namespace {

constexpr UINT_PTR kAutoScrollTimer = 0x5C20;
constexpr UINT kDefaultWheelLines = 3;

// Only one window holds the mouse capture, so one running auto-scroll at a
// time: the client rectangle it compares the cursor with, in client pixels.
RECT g_autoScrollRect{0, 0, 0, 0};

// A missing window or a bar that cannot be read gives all zeros: position 0, page 0 and a range of
// one unit, which NeedsScrolling takes as nothing to scroll.
SCROLLINFO InfoOf(HWND window, int bar, UINT mask) noexcept
{
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = mask;
    if (!window || !GetScrollInfo(window, bar, &info))
        info = SCROLLINFO{sizeof(SCROLLINFO), mask, 0, 0, 0, 0, 0};
    return info;
}

UINT WheelLines() noexcept
{
    UINT lines = 0;
    if (!SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0) || lines == 0)
        lines = kDefaultWheelLines;
    return lines;
}

} // namespace

CScrollHandler::CScrollHandler(IScrollOwner& owner, UINT autoScrollPeriod, int horizontalLine,
                               int verticalLine) noexcept
    : owner_(owner), period_(autoScrollPeriod), horizontalLine_(horizontalLine), verticalLine_(verticalLine)
{
}

CScrollHandler::~CScrollHandler()
{
    // The timer belongs to the window and would go on ticking without the handler. Window() asks
    // the owner, which must still be able to answer here while auto-scroll runs.
    if (autoScrolling_ && Window())
        KillTimer(Window(), kAutoScrollTimer);
}

LRESULT CScrollHandler::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) noexcept
{
    switch (message) {
    case WM_HSCROLL:
    case WM_VSCROLL:
        OnScrollRequest(message == WM_HSCROLL ? SB_HORZ : SB_VERT, LOWORD(wParam));
        handled = true;
        return 0;
    case WM_MOUSEWHEEL:
        OnWheel(short(HIWORD(wParam)));
        handled = true;
        return 0;
    case kAutoScrollStep: {
        const int bar = wParam == 0 ? SB_HORZ : SB_VERT;
        // The position is read, moved and written back, so the bar's clamping and the owner's
        // notice apply as for other moves. The cast to int keeps the sign of a distance to the
        // left or above.
        if (const int step = owner_.AutoScrollStep(bar, int(lParam)); step != 0)
            SetScrollPosition(bar, GetScrollPosition(bar) + step, true);
        handled = true;
        return 0;
    }
    case WM_MOUSEMOVE:
        OnMouseMove(lParam);
        break;
    case WM_CAPTURECHANGED:
        // Once the capture is lost, OnMouseMove returns early and could no longer stop the timer.
        if (autoScrolling_)
            StopAutoScroll();
        break;
    default:
        break;
    }
    return 0;
}

void CScrollHandler::OnScrollRequest(int bar, int request) noexcept
{
    const HWND window = Window();
    if (!window)
        return;
    const SCROLLINFO info = InfoOf(window, bar, SIF_ALL);
    const int line = LineStep(bar);
    int position = info.nPos;
    switch (request) {
    case SB_LINEUP:
        position -= line;
        break;
    case SB_LINEDOWN:
        position += line;
        break;
    case SB_PAGEUP:
        position -= std::max(line, int(info.nPage) - line);
        break;
    case SB_PAGEDOWN:
        position += std::max(line, int(info.nPage) - line);
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        // The message has room for only 16 bits of the thumb's position; nTrackPos holds all 32.
        position = info.nTrackPos;
        break;
    case SB_TOP:
        position = info.nMin;
        break;
    case SB_BOTTOM:
        // The bar lowers this to its last reachable position: range 0 to 100 with page 10 ends at
        // 91.
        position = info.nMax;
        break;
    default:
        return;
    }
    const int old = info.nPos;
    SetScrollPos(window, bar, position, TRUE);
    const int now = GetScrollPosition(bar);
    if (now != old)
        owner_.OnScrolled(bar, request, now, old);
}

void CScrollHandler::OnWheel(short delta) noexcept
{
    if (!Window() || delta == 0)
        return;
    const int bar = NeedsScrolling(SB_VERT) ? SB_VERT : SB_HORZ;
    const int notches = std::max(1, std::abs(int(delta)) / WHEEL_DELTA);
    // With a line of 1, 3 wheel lines and a delta of -240, this is 1 * 3 * 2 = 6, and the negative
    // delta adds it to the position.
    const int distance = LineStep(bar) * int(WheelLines()) * notches;
    SetScrollPosition(bar, GetScrollPosition(bar) + (delta < 0 ? distance : -distance), true);
    owner_.OnScrollRedraw();
}

void CScrollHandler::OnMouseMove(LPARAM lParam) noexcept
{
    const HWND window = Window();
    if (!window || GetCapture() != window)
        return;
    RECT client{};
    GetClientRect(window, &client);
    // Under capture, coordinates left of or above the client area are negative; without the cast
    // to short, -5 would arrive as 65531.
    const POINT point{short(LOWORD(lParam)), short(HIWORD(lParam))};
    const bool inside = PtInRect(&client, point) != FALSE;
    if (!inside && !autoScrolling_) {
        g_autoScrollRect = client;
        // The flag is set only when the timer exists, so after a failure the next move outside
        // tries again.
        if (SetTimer(window, kAutoScrollTimer, period_, &CScrollHandler::OnAutoScrollTimer))
            autoScrolling_ = true;
    } else if (inside && autoScrolling_) {
        StopAutoScroll();
    }
}

void CScrollHandler::StopAutoScroll() noexcept
{
    if (const HWND window = Window())
        KillTimer(window, kAutoScrollTimer);
    autoScrolling_ = false;
    owner_.OnScrollRedraw();
}

void CALLBACK CScrollHandler::OnAutoScrollTimer(HWND window, UINT, UINT_PTR, DWORD) noexcept
{
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToClient(window, &cursor);
    const RECT& r = g_autoScrollRect;
    // The axes are tested apart, so a cursor beyond a corner sends two steps. One exactly on the
    // right or bottom edge sends none.
    if (cursor.x > r.right)
        SendMessageW(window, kAutoScrollStep, 0, LPARAM(cursor.x - r.right));
    else if (cursor.x < r.left)
        SendMessageW(window, kAutoScrollStep, 0, LPARAM(cursor.x - r.left));
    if (cursor.y > r.bottom)
        SendMessageW(window, kAutoScrollStep, 1, LPARAM(cursor.y - r.bottom));
    else if (cursor.y < r.top)
        SendMessageW(window, kAutoScrollStep, 1, LPARAM(cursor.y - r.top));
}

int CScrollHandler::GetScrollPosition(int bar) const noexcept
{
    const HWND window = Window();
    if (!window || !IsWindow(window))
        return 0;
    return InfoOf(window, bar, SIF_POS).nPos;
}

void CScrollHandler::SetScrollPosition(int bar, int position, bool notify) noexcept
{
    const HWND window = Window();
    if (!window)
        return;
    const int old = GetScrollPosition(bar);
    SetScrollPos(window, bar, position, TRUE);
    const int now = GetScrollPosition(bar);
    if (notify && now != old)
        owner_.OnScrolled(bar, SB_ENDSCROLL, now, old);
}

void CScrollHandler::SetScrollRange(int bar, int minimum, int maximum, int page) noexcept
{
    const HWND window = Window();
    if (!window)
        return;
    const int old = GetScrollPosition(bar);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    // The position is left out of the mask, yet the bar pulls it into the new range, hence the
    // comparison before and after.
    info.fMask = SIF_RANGE | SIF_PAGE;
    info.nMin = minimum;
    info.nMax = maximum;
    // A negative page would turn into a huge unsigned one.
    info.nPage = UINT(std::max(0, page));
    SetScrollInfo(window, bar, &info, TRUE);
    const int now = GetScrollPosition(bar);
    if (now != old)
        owner_.OnScrolled(bar, SB_ENDSCROLL, now, old);
}

int CScrollHandler::GetPageSize(int bar) const noexcept
{
    return int(InfoOf(Window(), bar, SIF_PAGE).nPage);
}

bool CScrollHandler::NeedsScrolling(int bar) const noexcept
{
    const SCROLLINFO info = InfoOf(Window(), bar, SIF_RANGE | SIF_PAGE);
    // Both ends count: 0 to 100 is 101 units, and 0 to 0 is a single one that never scrolls.
    const int range = info.nMax - info.nMin + 1;
    return range > 1 && int(info.nPage) < range;
}

} // namespace kinovane::uikit
