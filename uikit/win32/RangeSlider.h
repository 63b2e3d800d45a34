// A horizontal scale with one position (a thumb above the track) and a range
// (a green start and a red end marker below it). The user drags the thumb or
// the markers or clicks the track; an info tip names the part under the
// mouse and shows the value while dragging.
#pragma once

#include "InfoTip.h"
#include "Window.h"

namespace kinovane::uikit {

// Sent to the notify window, wParam the slider's window, lParam 0.
inline constexpr UINT kRangeSliderPosChanged = WM_USER + 1;
inline constexpr UINT kRangeSliderRangeChanged = WM_USER + 2;

// Texts of the tips (string resources of the program).
inline constexpr UINT kStringCurrentFrame = 335;
inline constexpr UINT kStringLoopStart = 336;
inline constexpr UINT kStringLoopEnd = 337;

enum RangeSliderPart : int { kPartThumb = 0, kPartStart = 1, kPartEnd = 2, kPartTrack = 3, kPartNone = 4 };

struct RangeSliderGeometry {
    RECT track;
    RECT thumb;
    RECT start;
    RECT end;
};

// Notifies only for changes the user makes; the setters notify nobody.
// UI thread only.
class CRangeSlider : public CWindowBase {
public:
    CRangeSlider() noexcept = default;
    ~CRangeSlider() override;

    bool Create(HWND parent, const RECT& rect, UINT id = 0, DWORD style = WS_CHILD | WS_VISIBLE) noexcept;

    // Stored as given, without clamping.
    void SetPos(int value, bool redraw) noexcept;
    void SetMin(int value, bool redraw) noexcept;
    void SetMax(int value, bool redraw) noexcept;
    void SetRangeStart(int value, bool redraw) noexcept;
    void SetRangeEnd(int value, bool redraw) noexcept;
    void SetNotifyWindow(HWND window) noexcept { notifyWindow_ = window; }

    int Pos() const noexcept { return pos_; }
    int Min() const noexcept { return min_; }
    int Max() const noexcept { return max_; }
    int RangeStart() const noexcept { return rangeStart_; }
    int RangeEnd() const noexcept { return rangeEnd_; }
    int DragPart() const noexcept { return dragPart_; }
    int HotPart() const noexcept { return hotPart_; }
    bool Dragging() const noexcept { return dragging_; }
    CInfoTip& Tip() noexcept { return tip_; }

    // The scale: a value's x on the track and the value at an x. With an
    // empty scale (max equal to min) or no track every value lies at the
    // track's left and every x reads as min.
    int XOfValue(const RECT& track, int value) const noexcept;
    int ValueAtX(const RECT& track, int x) const noexcept;
    // Track, thumb and markers in client coordinates (all at 0 without a window).
    RangeSliderGeometry Geometry() const noexcept;
    // A RangeSliderPart; the thumb wins over the markers, the markers over the
    // track.
    int HitTest(POINT point) const noexcept;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Set(int& field, int value, bool redraw) noexcept;
    void Paint(WPARAM given) noexcept;
    void OnMouseMove(POINT point) noexcept;
    void OnButtonDown(POINT point) noexcept;
    void OnCaptureChanged() noexcept;
    void ShowTip(const wchar_t* text, int anchorX) noexcept;
    void ShowHoverTip(POINT point) noexcept;
    void Notify(UINT message) noexcept;

    int pos_ = 0;
    int rangeStart_ = 0;
    int rangeEnd_ = 100;
    int min_ = 0;
    int max_ = 100;
    HWND notifyWindow_ = nullptr;
    int dragPart_ = kPartNone;
    int hotPart_ = kPartNone;
    bool dragging_ = false;
    CGdiObject<HPEN> hotPen_;
    CInfoTip tip_;
    CGdiObject<HBRUSH> startBrush_;
    CGdiObject<HBRUSH> endBrush_;
};

} // namespace kinovane::uikit
