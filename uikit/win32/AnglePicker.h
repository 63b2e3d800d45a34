// A small disc that shows an angular range (a start angle and a sweep, in
// degrees, counter-clockwise from east) as a filled pie slice, and lets the
// user drag either edge of the slice. The owner sets the values and the
// limits; a drag is kept inside the limits and tells the notify window.
#pragma once

#include "Window.h"

namespace kinovane::uikit {

// Sent to the notify window after every change made by dragging: wParam 0,
// lParam the picker's window.
inline constexpr UINT kAnglePickerChanged = WM_USER + 1;

// The program's cursors over the start edge and over the end edge.
inline constexpr UINT kCursorAngleStart = 298;
inline constexpr UINT kCursorAngleEnd = 299;

// The angle of a client point about the centre, in [0, 360): 0 east, 90 north;
// the centre itself has angle 0.
double AngleOfPoint(const RECT& client, POINT point) noexcept;

// UI thread only.
class CAnglePicker : public CWindowBase {
public:
    enum Edge : int { kNone = -1, kStartEdge = 0, kEndEdge = 1 };

    explicit CAnglePicker(COLORREF color) noexcept : color_(color) {}
    ~CAnglePicker() override;

    bool Create(HWND parent, const RECT& rect, UINT id = 0, DWORD style = WS_CHILD | WS_VISIBLE) noexcept;

    // Stored as given; the owner keeps them consistent with ClampSweep.
    void SetStart(float degrees) noexcept { Set(start_, degrees); }
    void SetSweep(float degrees) noexcept { Set(sweep_, degrees); }
    void SetStartLimits(float minimum, float maximum) noexcept;
    void SetSweepLimits(float minimum, float maximum) noexcept;
    void SetNotifyWindow(HWND window) noexcept { notifyWindow_ = window; }

    float Start() const noexcept { return start_; }
    float Sweep() const noexcept { return sweep_; }
    int DragHandle() const noexcept { return handle_; }

    // The sweep allowed from `start`: unchanged without sweep limits, else
    // inside them and never past the start maximum.
    float ClampSweep(float start, float sweep) const noexcept;
    // The edge within 20 degrees of the point's angle, the nearer one; the
    // end edge wins a tie.
    int HitTest(POINT point) const noexcept;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Set(float& field, float value) noexcept;
    RECT Client() const noexcept;
    void Paint(WPARAM given) noexcept;
    void DragTo(POINT point) noexcept;
    void ShowCursorFor(int handle) const noexcept;

    COLORREF color_;
    float start_ = 0;
    float sweep_ = 0;
    float startMin_ = 0, startMax_ = 360;
    float sweepMin_ = 0, sweepMax_ = 360;
    int handle_ = kNone;
    HWND notifyWindow_ = nullptr;
    CGdiObject<HBRUSH> brush_;
};

} // namespace kinovane::uikit
