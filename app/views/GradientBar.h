// Two small child windows that the editors' dialogs show values with: a
// three-colour gradient with a marker the user drags to pick a position from
// 0 to 1, and a swatch filled with one colour.
#pragma once

#include "GdiObjects.h"
#include "Window.h"

namespace kinovane::views {

// Sent to the notify window with wParam 0 and lParam the bar's window.
inline constexpr UINT kGradientDragMoved = WM_USER + 1;
inline constexpr UINT kGradientDragBegan = WM_USER + 2;
inline constexpr UINT kGradientDragEnded = WM_USER + 3;

// Copies a whole bitmap to (x, y) of `dc`.
void BlitBitmap(HDC dc, HBITMAP bitmap, int x, int y) noexcept;

class CGradientBar final : public uikit::CWindowBase {
public:
    bool Create(HWND parent, const RECT& rect) noexcept;

    // The gradient from `left` over `middle` to `right` for the client size
    // now; it is not rebuilt when the window is sized.
    void BuildGradient(COLORREF left, COLORREF middle, COLORREF right) noexcept;
    float GetPosition() const noexcept { return position_; }
    // Stored as given: only the mouse clamps.
    void SetPosition(float position, bool redraw) noexcept;
    void SetNotifyWindow(HWND window) noexcept { notifyWindow_ = window; }
    bool Dragging() const noexcept { return dragging_; }

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Paint(WPARAM given) noexcept;
    void OnMouseMove(int x) noexcept;
    void Notify(UINT message) noexcept;

    HWND notifyWindow_ = nullptr;
    float position_ = 0;
    bool dragging_ = false;
    CGdiObject<HBITMAP> gradient_;
};

// A window filled with one colour (0x00BBGGRR; the top byte is ignored).
class CBarWindow final : public uikit::CWindowBase {
public:
    bool Create(HWND parent, const RECT& rect) noexcept;
    LONG GetValue() const noexcept { return value_; }
    void SetValue(LONG value, bool redraw) noexcept;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    LONG value_ = 0;
};

} // namespace kinovane::views
