/*
 * Shows a small pop-up window of text, and wraps it in a COM object. CInfoTip holds the text,
 * colours and font: SetTextAndSize measures the text and sizes the window, Show places it and
 * starts a timer, and HandleMessage paints, flashes or hides it. CInfoTipObject checks pointers
 * and forwards to its tip. The window has to exist before text is set, since SetTextAndSize does
 * nothing without one.
 */
#include "InfoTip.h"

#include "AnsiText.h"
#include "com/BestEffort.h"

#include <algorithm>

namespace kinovane::uikit {

namespace {
constexpr wchar_t kTipClass[] = L"KinovaneInfoTip";
// For a WS_POPUP window the handle given at creation becomes the owner, not a parent, which is how
// Show can find it with GW_OWNER.
constexpr DWORD kTipStyle = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER;
} // namespace

// Starts with the tip at the box's lower right corner and moves it back inside. With a work area
// of 1000 x 800, a box from (990, 790) to (1006, 806) and a 100 x 50 tip, the start is (1006,
// 806); the tip shifts left to 900 and then up to 740, ending at the box's top.
RECT ClampRectToWorkArea(int width, int height, const RECT& box, const RECT& workArea) noexcept
{
    RECT r{box.right, box.bottom, box.right + width, box.bottom + height};
    if (r.left < workArea.left)
        OffsetRect(&r, workArea.left - r.left, 0);
    if (r.right > workArea.right)
        OffsetRect(&r, workArea.right - r.right, 0);
    if (r.top < workArea.top)
        OffsetRect(&r, 0, workArea.top - r.top);
    // Moves the tip above the box rather than just up to the edge, so that it does not cover what
    // it describes.
    if (r.bottom > workArea.bottom)
        OffsetRect(&r, 0, box.top - r.bottom);
    return r;
}

RECT ClampRectToMonitor(int width, int height, const RECT& box) noexcept
{
    // The monitor is picked by where the tip would land, not by where the box is. If its data
    // cannot be read, this rectangle is returned unclamped.
    const RECT wanted{box.right, box.bottom, box.right + width, box.bottom + height};
    MONITORINFO info{sizeof(info)};
    if (!GetMonitorInfoW(MonitorFromRect(&wanted, MONITOR_DEFAULTTONEAREST), &info))
        return wanted;
    return ClampRectToWorkArea(width, height, box, info.rcWork);
}

CInfoTip::CInfoTip() noexcept : textColor_(GetSysColor(COLOR_INFOTEXT)), backColor_(GetSysColor(COLOR_INFOBK)) {}

bool CInfoTip::Create(HWND owner, const RECT& rect) noexcept
{
    return CreateWindowOfClass(kTipClass, 0, kTipStyle, rect, owner) != nullptr;
}

void CInfoTip::SetFont(IFont* font) noexcept
{
    font_ = ComPtr<IFont>(font);
}

HFONT CInfoTip::CurrentFont() const noexcept
{
    HFONT font = nullptr;
    // A failure leaves the handle null and the stock font is used. A handle from IFont belongs to
    // that font object, so callers must not delete it.
    if (font_)
        BestEffort(font_->get_hFont(&font));
    return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

void CInfoTip::SetTextAndSize(const wchar_t* text, int width, int height)
{
    if (!Exists())
        return;
    // An explicit size wraps the text at that many characters; the window is
    // then never smaller than the wrapped text, so the same number cannot
    // mean 20 characters and 20 pixels at once and cut the lines.
    const bool given = width > 0 && height > 0;
    text_ = given ? WrapText(WideToAnsi(text), size_t(width)) : WideToAnsi(text);
    RECT measured{};
    if (const CWindowDc windowDc(Handle()); HDC dc = windowDc.Dc()) {
        CSelectObject font(dc, CurrentFont());
        // DT_CALCRECT only measures. The font must be the one Paint uses, or the window would not
        // fit the text.
        DrawTextA(dc, text_.c_str(), int(text_.size()), &measured, DT_CALCRECT | DT_VCENTER);
    }
    // 6 is Paint's inset of 2 pixels on each side plus a 1-pixel border on each; 4 is likewise 1 +
    // 1 for the inset and 1 + 1 for the border.
    const int fitWidth = int(measured.right - measured.left) + 6;
    const int fitHeight = int(measured.bottom - measured.top) + 4;
    if (given) {
        // For a given size of 20 x 5 and wrapped text measuring 110 x 26, the window becomes 116 x
        // 30.
        width = std::max(width, fitWidth);
        height = std::max(height, fitHeight);
    } else {
        // The minimum size counts only when no size was given.
        width = std::max(fitWidth, minWidth_);
        height = std::max(fitHeight, minHeight_);
    }
    SetWindowPos(Handle(), nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CInfoTip::Init(const wchar_t* text, COLORREF textColor, COLORREF backColor, int width, int height, DWORD flags)
{
    if (flags & HELP_USE_DEFAULTS) {
        textColor_ = GetSysColor(COLOR_INFOTEXT);
        backColor_ = GetSysColor(COLOR_INFOBK);
    } else {
        textColor_ = textColor;
        backColor_ = backColor;
    }
    SetTextAndSize(text, width, height);
}

void CInfoTip::KillTimers() noexcept
{
    // KillTimer on a timer that is not running merely fails, so all three can be stopped blindly.
    for (UINT_PTR timer : {UINT_PTR(1), UINT_PTR(2), UINT_PTR(3)})
        KillTimer(Handle(), timer);
}

HRESULT CInfoTip::Show(int x, int y, UINT period, DWORD flags) noexcept
{
    if (!Exists())
        return E_FAIL;
    KillTimers();
    RECT own{};
    GetWindowRect(Handle(), &own);
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    POINT at{x, y};
    // HELP_CENTER wins over HELP_USE_DEFAULTS, which places the tip by the cursor. With neither
    // flag, x and y are used as given, without clamping.
    if (flags & HELP_CENTER) {
        HWND owner = GetWindow(Handle(), GW_OWNER);
        RECT over{};
        MONITORINFO info{sizeof(info)};
        GetMonitorInfoW(MonitorFromWindow(owner ? owner : Handle(), MONITOR_DEFAULTTONEAREST), &info);
        // A hidden or minimised owner has no useful place on the screen, so the work area is
        // centred on instead.
        if (!owner || !IsWindowVisible(owner) || IsIconic(owner))
            over = info.rcWork;
        else
            GetWindowRect(owner, &over);
        // An owner from 100 to 500 and a tip 100 wide give 100 + (400 - 100) / 2 = 250.
        at.x = over.left + ((over.right - over.left) - width) / 2;
        at.y = over.top + ((over.bottom - over.top) - height) / 2;
        // The lower bound is applied last, so a tip larger than the work area keeps its left and
        // top edges in view.
        at.x = std::max(std::min(at.x, info.rcWork.right - width), info.rcWork.left);
        at.y = std::max(std::min(at.y, info.rcWork.bottom - height), info.rcWork.top);
    } else if (flags & HELP_USE_DEFAULTS) {
        POINT cursor{};
        GetCursorPos(&cursor);
        // The 16 x 16 box stands for the pointer, so the tip starts beyond it.
        const RECT box{cursor.x, cursor.y, cursor.x + 16, cursor.y + 16};
        const RECT placed = ClampRectToMonitor(width, height, box);
        at = {placed.left, placed.top};
    }
    SetWindowPos(Handle(), nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Closing wins if both timer flags are set; with neither, no timer is started.
    if (flags & HELP_TIMER_CLOSE)
        SetTimer(Handle(), kTipTimerClose, period, nullptr);
    else if (flags & HELP_TIMER_FLASH)
        SetTimer(Handle(), kTipTimerFlash, period, nullptr);
    // Shows the window without activating it, so the keyboard focus stays where it was.
    ShowWindow(Handle(), SW_SHOWNA);
    return S_OK;
}

void CInfoTip::Hide() noexcept
{
    if (Exists())
        ShowWindow(Handle(), SW_HIDE);
}

void CInfoTip::GetText(wchar_t* buffer, int size) const noexcept
{
    if (!buffer || size <= 0)
        return;
    std::wstring wide;
    try {
        // If the conversion throws, wide stays empty and the caller gets an empty string.
        wide = AnsiToWide(text_);
    } catch (...) {
    }
    // The size includes the terminating null: a buffer of 5 gets "Tool" out of "Tooltip".
    const size_t copied = std::min(wide.size(), size_t(size - 1));
    wide.copy(buffer, copied);
    buffer[copied] = L'\0';
}

void CInfoTip::Paint(WPARAM given) noexcept
{
    CPaintContext paint(Handle(), given);
    HDC dc = paint.Dc();
    RECT client{};
    GetClientRect(Handle(), &client);
    CGdiObject<HBRUSH> back(CreateSolidBrush(backColor_));
    FillRect(dc, &client, back.Get());
    CSelectObject font(dc, CurrentFont());
    const COLORREF oldColor = ::SetTextColor(dc, textColor_);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    InflateRect(&client, -2, -1);
    // The measure counts advances only: a last glyph that reaches past its
    // advance draws into the margin instead of being cut.
    DrawTextA(dc, text_.c_str(), int(text_.size()), &client, DT_VCENTER | DT_NOCLIP);
    SetBkMode(dc, oldMode);
    ::SetTextColor(dc, oldColor);
}

LRESULT CInfoTip::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        Paint(wParam);
        return 0;
    case WM_ERASEBKGND:
        // Claims the erase as done, since Paint fills the whole client area; erasing first would
        // flicker.
        return 1;
    case WM_MOUSEACTIVATE:
        // The click does not activate the tip but is still delivered, so WM_LBUTTONDOWN below can
        // hide it.
        return MA_NOACTIVATE;
    case WM_TIMER:
        if (wParam == kTipTimerClose) {
            // A window timer repeats until killed, and closing must happen once.
            KillTimers();
            ShowWindow(Handle(), SW_HIDE);
        } else if (wParam == kTipTimerFlash) {
            // Swaps the stored colours themselves, so every second tick brings the first pair
            // back.
            std::swap(textColor_, backColor_);
            InvalidateRect(Handle(), nullptr, TRUE);
        }
        return 0;
    case WM_LBUTTONDOWN:
        ShowWindow(Handle(), SW_HIDE);
        break;
    }
    return Default(message, wParam, lParam);
}

HRESULT CInfoTipObject::Create(HWND owner, IVornHelpText** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    auto* made = new (std::nothrow) CInfoTipObject();
    if (!made)
        return E_OUTOFMEMORY;
    // The size is provisional until text is set. A failure to make the window is not reported
    // here; Show then answers E_FAIL.
    made->tip_.Create(owner, RECT{0, 0, 10, 10});
    *out = made;
    return S_OK;
}

STDMETHODIMP CInfoTipObject::GetTextColor(COLORREF* color) noexcept
{
    if (!color)
        return E_POINTER;
    *color = tip_.TextColor();
    return S_OK;
}

STDMETHODIMP CInfoTipObject::SetTextColor(COLORREF color) noexcept
{
    tip_.SetTextColor(color);
    return S_OK;
}

STDMETHODIMP CInfoTipObject::GetBackColor(COLORREF* color) noexcept
{
    if (!color)
        return E_POINTER;
    *color = tip_.BackColor();
    return S_OK;
}

STDMETHODIMP CInfoTipObject::SetBackColor(COLORREF color) noexcept
{
    tip_.SetBackColor(color);
    return S_OK;
}

STDMETHODIMP CInfoTipObject::SetText(LPCWSTR text, DWORD) noexcept
{
    // Converting the text allocates and may throw, which must not leave a noexcept method.
    return ComBoundary([&] {
        // Zero sizes select the unwrapped text, measured and held to the minimum size.
        tip_.SetTextAndSize(text, 0, 0);
        return S_OK;
    });
}

STDMETHODIMP CInfoTipObject::GetText(LPWSTR buffer, LONG maxLen) noexcept
{
    if (!buffer)
        return E_POINTER;
    // A maxLen of 0 or less leaves the buffer untouched, yet the answer is S_OK.
    tip_.GetText(buffer, int(maxLen));
    return S_OK;
}

STDMETHODIMP CInfoTipObject::Init(LPCWSTR text, COLORREF textColor, COLORREF backColor, LONG width, LONG height,
                                  DWORD flags) noexcept
{
    return ComBoundary([&] {
        tip_.Init(text, textColor, backColor, int(width), int(height), flags);
        return S_OK;
    });
}

STDMETHODIMP CInfoTipObject::Show(LONG x, LONG y, BOOL show, LONG timer, DWORD flags) noexcept
{
    if (!tip_.Exists())
        return E_FAIL;
    if (show)
        return tip_.Show(int(x), int(y), UINT(timer), flags);
    tip_.Hide();
    return S_OK;
}

STDMETHODIMP CInfoTipObject::Refresh() noexcept
{
    // Only marks the window for repainting; the drawing happens when WM_PAINT arrives.
    if (tip_.Exists())
        InvalidateRect(tip_.Handle(), nullptr, TRUE);
    return S_OK;
}

} // namespace kinovane::uikit
