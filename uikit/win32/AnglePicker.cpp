/*
 * Shows an angular range as a pie slice and turns mouse input into changes of its start or sweep.
 * A press is hit-tested against the two edges, captures the mouse and picks the edge; each move
 * then goes through DragTo, which limits the value, notifies the owner and asks for a repaint. The
 * drag lasts as long as handle_ names an edge, and losing the capture is what ends it. Angles
 * count counter-clockwise with y up, so the conversions to and from client points both flip the y
 * axis.
 */
#include "AnglePicker.h"

#include <cmath>

namespace kinovane::uikit {

namespace {

constexpr wchar_t kPickerClass[] = L"KinovaneAnglePicker";
constexpr double kDegreesPerRadian = 57.29577951307855;
constexpr double kRadiansPerDegree = 0.017453292519944444;
constexpr double kGrab = 20;

// Looks in the executable first, so a program can supply its own cursor under the same id, then in
// the module from CodeModule, and falls back to the system arrow.
HCURSOR ProgramCursor(UINT id) noexcept
{
    for (HINSTANCE module : {GetModuleHandleW(nullptr), CodeModule()})
        if (HCURSOR cursor = LoadCursorW(module, MAKEINTRESOURCEW(id)))
            return cursor;
    return LoadCursorW(nullptr, IDC_ARROW);
}

// The vertical offset is subtracted because client y grows downwards: centre (50, 50), radius 46
// and 90 degrees give (50, 4).
POINT OnCircle(int cx, int cy, int radius, double degrees) noexcept
{
    const double a = degrees * kRadiansPerDegree;
    return POINT{cx + LONG(std::lround(radius * std::cos(a))), cy - LONG(std::lround(radius * std::sin(a)))};
}

} // namespace

// Takes the acute angle to the horizontal from the absolute distances, then places it by quadrant.
// For (10, 90) in a 101 x 101 client, dx and dy are both -40, r is 45 and the result 180 + 45 =
// 225.
double AngleOfPoint(const RECT& client, POINT point) noexcept
{
    const double dx = double(point.x) - double((client.left + client.right) / 2);
    const double dy = double((client.top + client.bottom) / 2) - double(point.y);
    if (dx == 0 && dy == 0)
        return 0;
    // A point straight above or below the centre has no quotient to take, so its angle is set to
    // 90 directly.
    const double r = dx == 0 ? 90.0 : std::atan(std::fabs(dy) / std::fabs(dx)) * kDegreesPerRadian;
    if (dy > 0 && dx <= 0)
        return 180 - r;
    if (dy <= 0 && dx < 0)
        return 180 + r;
    if (dy >= 0 && dx >= 0)
        return r;
    const double a = 360 - r;
    return a >= 360 ? 359 : a;
}

CAnglePicker::~CAnglePicker() = default;

bool CAnglePicker::Create(HWND parent, const RECT& rect, UINT id, DWORD style) noexcept
{
    return CreateWindowOfClass(kPickerClass, 0, style, rect, parent, id) != nullptr;
}

// Stores a value that the picture depends on and repaints if there is a window, so values may be
// set before Create.
void CAnglePicker::Set(float& field, float value) noexcept
{
    field = value;
    if (Exists())
        InvalidateRect(Handle(), nullptr, FALSE);
}

// The maximum goes through Set because Paint draws the barred range from it; the minimum is not
// painted.
void CAnglePicker::SetStartLimits(float minimum, float maximum) noexcept
{
    startMin_ = minimum;
    Set(startMax_, maximum);
}

void CAnglePicker::SetSweepLimits(float minimum, float maximum) noexcept
{
    sweepMin_ = minimum;
    sweepMax_ = maximum;
}

// With a start of 100, limits of 0 to 90 and a start maximum of 120, a sweep of 50 would end at
// 150 and is cut to 20.
float CAnglePicker::ClampSweep(float start, float sweep) const noexcept
{
    if (sweepMin_ <= 0 && sweepMax_ >= 360)
        return sweep;
    const float s = std::fmax(sweepMin_, std::fmin(sweep, sweepMax_));
    return start + s > startMax_ ? startMax_ - start : s;
}

// Gives an all-zero rectangle while there is no window.
RECT CAnglePicker::Client() const noexcept
{
    RECT client{};
    if (Handle())
        GetClientRect(Handle(), &client);
    return client;
}

int CAnglePicker::HitTest(POINT point) const noexcept
{
    const double a = AngleOfPoint(Client(), point);
    const double d0 = std::fabs(a - start_);
    // The sweep may carry the end edge past a full turn: start 300 and sweep 100 end at 400, which
    // is compared as 40.
    double end = double(start_) + sweep_;
    if (end > 360)
        end -= 360;
    else if (end < 0)
        end += 360;
    const double d1 = std::fabs(a - end);
    if (d1 <= d0)
        return d1 < kGrab ? kEndEdge : kNone;
    return d0 < kGrab ? kStartEdge : kNone;
}

// Moves the edge being dragged to the point's angle. Moving the start leaves the sweep alone, so
// the whole slice turns.
void CAnglePicker::DragTo(POINT point) noexcept
{
    const float a = float(AngleOfPoint(Client(), point));
    if (handle_ == kStartEdge) {
        // Outside the allowed starts the slice goes back to the lowest one.
        start_ = a < startMin_ || a > startMax_ ? startMin_ : a;
    } else if (handle_ == kEndEdge) {
        // The sweep runs counter-clockwise from the start, so an end behind it wraps: start 30 and
        // angle 20 give -10, hence 350.
        float d = a - start_;
        if (d < 0)
            d += 360;
        sweep_ = ClampSweep(start_, d);
    } else {
        return;
    }
    if (notifyWindow_)
        SendMessageW(notifyWindow_, kAnglePickerChanged, 0, reinterpret_cast<LPARAM>(Handle()));
    // The notification is synchronous and its receiver may have destroyed the window, so its
    // existence is checked after the call.
    if (Exists())
        InvalidateRect(Handle(), nullptr, FALSE);
}

void CAnglePicker::ShowCursorFor(int handle) const noexcept
{
    if (handle == kStartEdge)
        SetCursor(ProgramCursor(kCursorAngleStart));
    else if (handle == kEndEdge)
        SetCursor(ProgramCursor(kCursorAngleEnd));
    else
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

void CAnglePicker::Paint(WPARAM given) noexcept
{
    CPaintContext paint(Handle(), given);
    HDC dc = paint.Dc();
    RECT client = Client();
    FrameRect(dc, &client, GetSysColorBrush(COLOR_ACTIVEBORDER));
    RECT inner = client;
    InflateRect(&inner, -1, -1);
    FillSysColor(dc, inner, IsWindowEnabled(Handle()) ? COLOR_WINDOW : COLOR_BTNFACE);
    // The pie needs a positive radius; in a very narrow window the frame and background are all
    // that is drawn.
    const int radius = (inner.right - inner.left) / 2 - 3;
    if (radius <= 0)
        return;
    const int cx = (client.left + client.right) / 2, cy = (client.top + client.bottom) / 2;
    const RECT disc{cx - radius, cy - radius, cx + radius, cy + radius};
    // Pie with equal radials draws a whole disc: an empty slice draws nothing.
    auto pie = [&](double from, double over, HBRUSH brush, HPEN pen) {
        if (!(over > 0))
            return;
        const POINT a = OnCircle(cx, cy, radius, from), b = OnCircle(cx, cy, radius, from + over);
        CSelectObject useBrush(dc, brush), usePen(dc, pen);
        SetArcDirection(dc, AD_COUNTERCLOCKWISE);
        Pie(dc, disc.left, disc.top, disc.right, disc.bottom, a.x, a.y, b.x, b.y);
    };
    if (startMax_ < 360)
        pie(startMax_, 360.0 - startMax_, GetSysColorBrush(COLOR_BTNFACE), static_cast<HPEN>(GetStockObject(NULL_PEN)));
    // Created at the first paint and kept until WM_NCDESTROY.
    if (!brush_)
        brush_.Reset(CreateSolidBrush(color_));
    pie(start_, sweep_, brush_.Get(), static_cast<HPEN>(GetCurrentObject(dc, OBJ_PEN)));
    // The end edge, which the user drags most.
    CGdiObject<HPEN> yellow(CreatePen(PS_SOLID, 3, RGB(255, 255, 0)));
    // Declared after the pen, so the selection object is destroyed before the pen is.
    CSelectObject usePen(dc, yellow.Get());
    const POINT end = OnCircle(cx, cy, radius, double(start_) + sweep_);
    MoveToEx(dc, end.x, end.y, nullptr);
    LineTo(dc, cx, cy);
}

LRESULT CAnglePicker::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        Paint(wParam);
        return 0;
    case WM_ERASEBKGND:
        // Paint fills the whole client area, so erasing first would add nothing but flicker.
        return 1;
    case WM_LBUTTONDOWN: {
        const POINT point = PointOf(lParam);
        const int hit = HitTest(point);
        if (hit != kNone) {
            SetCapture(Handle());
            // Set after SetCapture, so a WM_CAPTURECHANGED arriving during that call cannot clear
            // the new value.
            handle_ = hit;
            DragTo(point);
            ShowCursorFor(hit);
        }
        return 0;
    }
    case WM_MOUSEMOVE: {
        const POINT point = PointOf(lParam);
        if (GetCapture() == Handle() && handle_ != kNone)
            DragTo(point);
        else
            ShowCursorFor(HitTest(point));
        return 0;
    }
    case WM_LBUTTONUP:
        // Releasing sends WM_CAPTURECHANGED, which resets handle_. A drag cut short by another
        // window taking the capture ends the same way.
        if (GetCapture() == Handle())
            ReleaseCapture();
        return 0;
    case WM_CAPTURECHANGED:
        handle_ = kNone;
        return 0;
    case WM_NCDESTROY:
        brush_.Reset();
        break;
    }
    return Default(message, wParam, lParam);
}

} // namespace kinovane::uikit
