// A small pop-up that shows a short text in the system's tool-tip colours,
// sized to the text, placed at a point, near the cursor or centred, and able
// to hide itself or flash after a period.
#pragma once

#include "Window.h"
#include "com/ComObject.h"
#include "com/ComPtr.h"
#include "HelpText.h"

#include <ocidl.h>
#include <olectl.h>
#include <string>

namespace kinovane::uikit {

// Timers of the tip: 1 hides it, 2 flashes it (3 is reserved and killed too).
inline constexpr UINT_PTR kTipTimerClose = 1;
inline constexpr UINT_PTR kTipTimerFlash = 2;

// Where a w x h rectangle opens beside `box` (its top-left at the box's
// bottom-right), kept inside `workArea`: pushed right or left to fit, down
// when above it, and above the box when it would end below the work area.
RECT ClampRectToWorkArea(int width, int height, const RECT& box, const RECT& workArea) noexcept;
// The same in the work area of the monitor nearest to that rectangle.
RECT ClampRectToMonitor(int width, int height, const RECT& box) noexcept;

// UI thread only. Colour setters take effect at the next paint; nothing
// repaints by itself.
class CInfoTip : public CWindowBase {
public:
    CInfoTip() noexcept;

    // Creates the pop-up owned by `owner` (a bordered popup, not shown).
    bool Create(HWND owner, const RECT& rect) noexcept;

    // The font's hFont measures and paints the text; DEFAULT_GUI_FONT without one.
    void SetFont(IFont* font) noexcept;
    // Width or height 0 or less: the tip is sized to the text (+6, +4, at least
    // the minimum size). Else the text is wrapped at `width` characters and the
    // tip takes width x height pixels. Nothing without a window.
    void SetTextAndSize(const wchar_t* text, int width, int height);
    // Colours, text and size at once; HELP_USE_DEFAULTS takes the system's tip
    // colours in place of the given ones.
    void Init(const wchar_t* text, COLORREF textColor, COLORREF backColor, int width, int height, DWORD flags);
    // E_FAIL without a window.
    // Shows without activating at (x, y) in screen coordinates, or centred on the
    // owner with HELP_CENTER, or beside the cursor with HELP_USE_DEFAULTS; kills
    // earlier timers, then HELP_TIMER_CLOSE hides after `period` ms and
    // HELP_TIMER_FLASH flashes.
    HRESULT Show(int x, int y, UINT period, DWORD flags) noexcept;
    // Hides the window; its timers keep running until the next Show.
    void Hide() noexcept;
    // The text in wide characters, cut to the buffer.
    void GetText(wchar_t* buffer, int size) const noexcept;

    const std::string& Text() const noexcept { return text_; }
    COLORREF TextColor() const noexcept { return textColor_; }
    COLORREF BackColor() const noexcept { return backColor_; }
    void SetTextColor(COLORREF color) noexcept { textColor_ = color; }
    void SetBackColor(COLORREF color) noexcept { backColor_ = color; }
    void SetMinSize(int width, int height) noexcept { minWidth_ = width, minHeight_ = height; }

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    HFONT CurrentFont() const noexcept;
    void Paint(WPARAM given) noexcept;
    void KillTimers() noexcept;

    std::string text_;
    ComPtr<IFont> font_;
    COLORREF textColor_;
    COLORREF backColor_;
    int minWidth_ = 0;
    int minHeight_ = 0;
};

// The tip as a COM object for scripts and plug-ins: it owns one tip window
// and answers IVornHelpText.
class CInfoTipObject final : public CComObject<IVornHelpText> {
public:
    // Creates the object and its window (at 0, 0, 10, 10) owned by `owner`.
    static HRESULT Create(HWND owner, IVornHelpText** out) noexcept;

    STDMETHODIMP GetTextColor(COLORREF* color) noexcept override;
    STDMETHODIMP SetTextColor(COLORREF color) noexcept override;
    STDMETHODIMP GetBackColor(COLORREF* color) noexcept override;
    STDMETHODIMP SetBackColor(COLORREF color) noexcept override;
    // Sizes the tip to the new text; `flags` is ignored.
    STDMETHODIMP SetText(LPCWSTR text, DWORD flags) noexcept override;
    STDMETHODIMP GetText(LPWSTR buffer, LONG maxLen) noexcept override;
    STDMETHODIMP Init(LPCWSTR text, COLORREF textColor, COLORREF backColor, LONG width, LONG height,
                      DWORD flags) noexcept override;
    // E_FAIL once the window is gone; `show` false hides.
    STDMETHODIMP Show(LONG x, LONG y, BOOL show, LONG timer, DWORD flags) noexcept override;
    // Repaints, e.g. after a colour change.
    STDMETHODIMP Refresh() noexcept override;

    CInfoTip& Tip() noexcept { return tip_; }

private:
    CInfoTip tip_;
};

} // namespace kinovane::uikit
