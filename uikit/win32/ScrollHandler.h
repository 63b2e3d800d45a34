// The scroll handling of windows that draw their own content under the
// standard scroll bars (the "Textures" pane, the key grid and track tree of
// the key-frame editor): scroll-bar requests, the mouse wheel and, while a
// drag holds the mouse capture outside the window, scrolling on a timer.
// Every position change is reported to the owner.
#pragma once

#include <windows.h>

namespace kinovane::uikit {

// Sent to the window by the auto-scroll timer: wParam the bar (0 horizontal,
// 1 vertical), lParam the signed distance in pixels by which the cursor is
// beyond the client edge (negative to the left or above).
inline constexpr UINT kAutoScrollStep = 12205;

// What the handler asks of the window it serves.
class IScrollOwner {
public:
    virtual HWND ScrollWindow() = 0;
    // The position of `bar` went from `oldPosition` to `newPosition` through
    // `request` (an SB_ code; SB_ENDSCROLL for range changes and the wheel).
    virtual void OnScrolled(int bar, int request, int newPosition, int oldPosition) = 0;
    virtual void OnScrollRedraw() = 0;
    // The units to move while the cursor is `distance` pixels beyond an edge.
    virtual int AutoScrollStep(int, int) { return 0; }

protected:
    ~IScrollOwner() = default;
};

// UI thread only. `bar` is SB_HORZ (0) or SB_VERT (1).
class CScrollHandler {
public:
    explicit CScrollHandler(IScrollOwner& owner, UINT autoScrollPeriod = 150, int horizontalLine = 1,
                            int verticalLine = 1) noexcept;
    ~CScrollHandler();
    CScrollHandler(const CScrollHandler&) = delete;
    CScrollHandler& operator=(const CScrollHandler&) = delete;

    // Scroll requests, the wheel and kAutoScrollStep are handled; mouse moves
    // and capture changes are looked at and left unhandled for the owner.
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) noexcept;

    // 0 while the owner has no window.
    int GetScrollPosition(int bar) const noexcept;
    // The bar clamps the position; a change is reported when `notify`.
    void SetScrollPosition(int bar, int position, bool notify) noexcept;
    // A position moved by the new range is reported.
    void SetScrollRange(int bar, int minimum, int maximum, int page) noexcept;
    int GetPageSize(int bar) const noexcept;
    // Whether the page is smaller than the range.
    bool NeedsScrolling(int bar) const noexcept;
    bool AutoScrolling() const noexcept { return autoScrolling_; }

private:
    HWND Window() const noexcept { return owner_.ScrollWindow(); }
    int LineStep(int bar) const noexcept { return bar == SB_HORZ ? horizontalLine_ : verticalLine_; }
    void OnScrollRequest(int bar, int request) noexcept;
    void OnWheel(short delta) noexcept;
    void OnMouseMove(LPARAM lParam) noexcept;
    void StopAutoScroll() noexcept;
    static void CALLBACK OnAutoScrollTimer(HWND window, UINT, UINT_PTR, DWORD) noexcept;

    IScrollOwner& owner_;
    UINT period_;
    int horizontalLine_;
    int verticalLine_;
    bool autoScrolling_ = false;
};

} // namespace kinovane::uikit
