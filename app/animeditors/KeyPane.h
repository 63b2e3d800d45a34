// The panes the two halves of the Keyframe Editor are made of, a name pane
// and a key grid each: their row height, colours and tools, the ruler's
// labels, and the window base that paints through a back buffer and
// coalesces redraw requests.
#pragma once

#include "ScrollHandler.h"
#include "Window.h"

#include <functional>

namespace kinovane::animeditors {

// Grid tools, as the tool bar picks them.
enum GridTool : int {
    kToolMove = 1,
    kToolSlide = 2,
    kToolZoom = 3,
    kToolCreateKeys = 4,
    kToolCreateFrame = 5,
    kToolCopyInitialPose = 6,
    kToolCreateInitialPose = 7,
};

inline constexpr int kRowHeight = 15;

// The ruler labels every step-th frame (and frame 1): every 5th, or every
// 10th or 15th when 5 or 10 frames are narrower than 40 pixels.
constexpr int RulerLabelStep(int frameWidth) noexcept
{
    return 10 * frameWidth < 40 ? 15 : 5 * frameWidth < 40 ? 10 : 5;
}
constexpr bool IsRulerLabel(int frame, int frameWidth) noexcept
{
    return frame == 1 || frame % RulerLabelStep(frameWidth) == 0;
}
inline constexpr COLORREF kGridLineColor = RGB(128, 128, 128);
inline constexpr COLORREF kColumnColor = RGB(255, 0, 0);
inline constexpr COLORREF kKeyColor = RGB(200, 200, 0);
inline constexpr COLORREF kSelectedKeyColor = RGB(0, 0, 255);
inline constexpr COLORREF kCurrentKeyColor = RGB(255, 0, 0);
inline constexpr COLORREF kGhostColor = RGB(0, 255, 0);

// Drawing both track views share: a solid rectangle and the panes' font of
// `points` size.
void FillSolid(HDC dc, const RECT& rect, COLORREF colour) noexcept;
CGdiObject<HFONT> PaneFont(HWND window, int points) noexcept;

// The cursor both grids show whatever the row: on the ruler the end
// marker's (a press there drags the length) or the arrow, and the cursors of
// the tools that act on any row line; null where the row under it decides.
LPCWSTR RulerOrToolCursor(bool onRuler, bool onEndMarker, int tool) noexcept;

// The auto-scroll step of a grid `distance` pixels beyond an edge: whole
// frames of `frameWidth` to the sides, and rows up or down through
// `scrollRows`, as the grid's rows scroll with its name pane; at least one of
// either. Answers the frames to scroll (none for rows).
int GridAutoScrollStep(int bar, int distance, int frameWidth, const std::function<void(int rows)>& scrollRows);

// What the tree and the grid share: each paints its whole client area (the
// background is never erased first) and coalesces redraw requests on a
// 100 ms timer.
class CKeyPane : public uikit::CWindowBase {
public:
    // New scroll ranges, and a redraw now or by the timer.
    void Refresh(bool now) noexcept;

protected:
    // The pane as a child of `parent` with a client edge and the scroll bar
    // of `scrollStyle` (WS_HSCROLL or WS_VSCROLL).
    HWND CreatePane(const wchar_t* className, DWORD scrollStyle, HWND parent) noexcept;
    virtual void UpdateScrollRanges() noexcept = 0;
    // Paints through a back buffer of the client's size (kept in `back`,
    // dropped when the size changes) that `draw` fills.
    void PaintBuffered(WPARAM given, CGdiObject<HBITMAP>& back, SIZE& backSize,
                       void (*draw)(CKeyPane& pane, HDC dc, const RECT& client)) noexcept;
    void ScheduleRedraw() noexcept;
    virtual void Paint(WPARAM given) noexcept = 0;
    // The cursor over a client point (what a press there would do); null
    // leaves the cursor to the window class.
    virtual LPCWSTR CursorAt(POINT) noexcept { return nullptr; }
    // Answers the messages every pane handles alike, the scroll handler's
    // first; false for the others.
    bool HandlePaneMessage(uikit::CScrollHandler& scroll, UINT message, WPARAM wParam, LPARAM lParam,
                           LRESULT& result) noexcept;
    // A step of the auto-scroll timer moved the pane.
    virtual void OnAutoScrolled() noexcept {}
    // Where the mouse is, in client coordinates: a drag follows it after an
    // automatic scroll.
    POINT CursorInClient() const noexcept;
};

} // namespace kinovane::animeditors
