/*
 * Draws a horizontal slider and turns mouse messages into a new position or range. HandleMessage
 * is the entry point: it creates the pen, brushes and tip along with the window and passes paint
 * and mouse messages on. Painting, hit testing and dragging start from Geometry, computed afresh
 * from the client area and the stored values, so no cached layout has to be kept in step. Mouse
 * capture ties the interaction together: it is taken when the mouse reaches a part and kept
 * through a drag, and its loss ends hover and drag alike in OnCaptureChanged.
 */
#include "RangeSlider.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace kinovane::uikit {

namespace {
constexpr wchar_t kSliderClass[] = L"KinovaneRangeSlider";

// A text longer than 127 characters is cut to fit the buffer. Building the string may throw, which
// ShowHoverTip catches.
std::wstring LoadText(UINT id, const wchar_t* fallback)
{
    // Looked up in the program first, then in the module that holds the slider.
    for (HINSTANCE module : {GetModuleHandleW(nullptr), CodeModule()}) {
        wchar_t buffer[128] = {};
        if (LoadStringW(module, id, buffer, 128) > 0)
            return buffer;
    }
    return fallback;
}
} // namespace

CRangeSlider::~CRangeSlider() = default;

bool CRangeSlider::Create(HWND parent, const RECT& rect, UINT id, DWORD style) noexcept
{
    return CreateWindowOfClass(kSliderClass, 0, style, rect, parent, id) != nullptr;
}

// No limits are applied, so min, max and position can be set in any order; values are clamped only
// while dragging.
void CRangeSlider::Set(int& field, int value, bool redraw) noexcept
{
    field = value;
    // Without a window only the value is kept: InvalidateRect with a null handle would invalidate
    // every window on the screen.
    if (redraw && Exists())
        InvalidateRect(Handle(), nullptr, TRUE);
}

void CRangeSlider::SetPos(int value, bool redraw) noexcept
{
    Set(pos_, value, redraw);
}
void CRangeSlider::SetMin(int value, bool redraw) noexcept
{
    Set(min_, value, redraw);
}
void CRangeSlider::SetMax(int value, bool redraw) noexcept
{
    Set(max_, value, redraw);
}
void CRangeSlider::SetRangeStart(int value, bool redraw) noexcept
{
    Set(rangeStart_, value, redraw);
}
void CRangeSlider::SetRangeEnd(int value, bool redraw) noexcept
{
    Set(rangeEnd_, value, redraw);
}

// Rounds by adding 0.5 before truncating: on a track from 7 to 207 with a scale of 0 to 100, value
// 30 gives 60.5, cut to 60, so x is 67.
int CRangeSlider::XOfValue(const RECT& track, int value) const noexcept
{
    if (track.left >= track.right || max_ == min_)
        return track.left;
    // Subtracted as doubles because max_ - min_ can overflow an int.
    const double t = (double(value) - min_) / (double(max_) - min_) * (track.right - track.left) + 0.5;
    // A value set far outside the scale still gives an x that GDI can take.
    return track.left + int(std::clamp(std::trunc(t), -1.0e7, 1.0e7));
}

// The inverse of XOfValue: x 67 on a track from 7 to 207 gives 30.5, hence 30 on a scale of 0 to
// 100. An x beside the track gives a value beyond the scale, which OnMouseMove then limits.
int CRangeSlider::ValueAtX(const RECT& track, int x) const noexcept
{
    if (track.left >= track.right)
        return 0;
    const double t = double(x - track.left) / (track.right - track.left) * (double(max_) - min_) + 0.5;
    // Limited before the cast, since converting a double that does not fit an int is undefined.
    return int(std::clamp(double(min_) + std::trunc(t), double(INT_MIN), double(INT_MAX)));
}

RangeSliderGeometry CRangeSlider::Geometry() const noexcept
{
    RECT client{};
    if (Handle())
        GetClientRect(Handle(), &client);
    RangeSliderGeometry g{};
    const LONG mid = (client.top + client.bottom) / 2;
    // The 7 pixels at either side leave room for half a marker, 6 pixels, when it stands at an end
    // of the scale.
    g.track = {client.left + 7, mid - 5, client.right - 7, mid + 5};
    const int thumbX = XOfValue(g.track, pos_);
    // The thumb reaches one pixel below the track and so shares a row with the markers; the order
    // of tests in HitTest decides who gets it.
    g.thumb = {thumbX - 4, g.track.top - 5, thumbX + 4, g.track.bottom + 1};
    const int startX = XOfValue(g.track, rangeStart_);
    g.start = {startX - 6, g.track.bottom, startX + 6, g.track.bottom + 6};
    const int endX = XOfValue(g.track, rangeEnd_);
    g.end = {endX - 6, g.track.bottom, endX + 6, g.track.bottom + 6};
    return g;
}

int CRangeSlider::HitTest(POINT point) const noexcept
{
    const RangeSliderGeometry g = Geometry();
    if (PtInRect(&g.thumb, point))
        return kPartThumb;
    if (PtInRect(&g.start, point))
        return kPartStart;
    if (PtInRect(&g.end, point))
        return kPartEnd;
    if (PtInRect(&g.track, point))
        return kPartTrack;
    return kPartNone;
}

void CRangeSlider::Paint(WPARAM given) noexcept
{
    CPaintContext paint(Handle(), given);
    HDC dc = paint.Dc();
    RECT client{};
    GetClientRect(Handle(), &client);
    const RangeSliderGeometry g = Geometry();
    // A copy, because BF_ADJUST shrinks it to the area inside the edge while g.track keeps the
    // outer size.
    RECT track = g.track;
    // The bands around the track.
    const RECT bands[4] = {{client.left, client.top, client.right, track.top},
                           {client.left, track.top, track.left, track.bottom},
                           {track.right, track.top, client.right, track.bottom},
                           {client.left, track.bottom, client.right, client.bottom}};
    // With the track, the bands cover the whole client area, which matters because WM_ERASEBKGND
    // erases nothing. In a very small client some come out empty or inverted and are skipped.
    for (const RECT& band : bands)
        if (band.right > band.left && band.bottom > band.top)
            FillSysColor(dc, band, COLOR_BTNFACE);
    DrawEdge(dc, &track, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    const bool enabled = IsWindowEnabled(Handle()) != FALSE;
    if (enabled) {
        // Markers set outside the scale lie beside the track; clamping keeps the range colours
        // within it.
        const LONG startX = std::clamp<LONG>((g.start.left + g.start.right) / 2, track.left, track.right);
        const LONG endX = std::clamp<LONG>((g.end.left + g.end.right) / 2, track.left, track.right);
        FillSysColor(dc, {track.left, track.top, startX, track.bottom}, COLOR_BTNSHADOW);
        // While a marker is dragged past the other, endX is left of startX; the maximum then makes
        // the highlight empty instead of inverted.
        FillSysColor(dc, {startX, track.top, std::max(startX, endX), track.bottom}, COLOR_BTNHIGHLIGHT);
        FillSysColor(dc, {std::max(startX, endX), track.top, track.right, track.bottom}, COLOR_BTNSHADOW);
    } else {
        FillSysColor(dc, track, COLOR_BTNSHADOW);
    }
    HPEN black = static_cast<HPEN>(GetStockObject(BLACK_PEN));
    {
        const RECT& t = g.thumb;
        const POINT pentagon[5] = {{t.right, t.top},
                                   {t.right, t.bottom - 4},
                                   {(t.left + t.right) / 2, t.bottom},
                                   {t.left, t.bottom - 4},
                                   {t.left, t.top}};
        CSelectObject pen(dc, enabled && hotPart_ == kPartThumb ? hotPen_.Get() : black);
        CSelectObject brush(dc, GetSysColorBrush(COLOR_BTNFACE));
        Polygon(dc, pentagon, 5);
    }
    if (enabled) {
        const struct {
            const RECT* marker;
            HBRUSH brush;
            int part;
        } markers[2] = {{&g.start, startBrush_.Get(), kPartStart}, {&g.end, endBrush_.Get(), kPartEnd}};
        for (const auto& m : markers) {
            const RECT& r = *m.marker;
            const POINT triangle[3] = {{(r.left + r.right) / 2, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
            CSelectObject pen(dc, hotPart_ == m.part ? hotPen_.Get() : black);
            CSelectObject brush(dc, m.brush);
            Polygon(dc, triangle, 3);
        }
    }
}

// anchorX is in screen coordinates, as is the window rectangle the tip is placed above.
void CRangeSlider::ShowTip(const wchar_t* text, int anchorX) noexcept
{
    if (!tip_.Exists())
        return;
    tip_.Init(text, 0, 0, 0, 0, HELP_USE_DEFAULTS);
    RECT measured{};
    if (const CWindowDc windowDc(Handle()); HDC dc = windowDc.Dc()) {
        CSelectObject font(dc, GetStockObject(DEFAULT_GUI_FONT));
        DrawTextW(dc, text, -1, &measured, DT_CALCRECT);
    }
    RECT own{};
    GetWindowRect(Handle(), &own);
    const int width = measured.right - measured.left;
    const int height = measured.bottom - measured.top;
    // Centres the tip on the anchor with 8 pixels added to the text width: text 40 wide at anchor
    // 500 starts at 476.
    tip_.Show(anchorX - (width + 8) / 2, own.top - height - 6, 0, 0);
}

void CRangeSlider::ShowHoverTip(POINT point) noexcept
{
    const RangeSliderGeometry g = Geometry();
    auto screenX = [&](LONG x) {
        POINT p{x, 0};
        ClientToScreen(Handle(), &p);
        return int(p.x);
    };
    // Building the strings may throw, and an exception leaving a noexcept function ends the
    // program; a missing tip is the lesser loss.
    try {
        switch (hotPart_) {
        case kPartThumb:
            ShowTip(LoadText(kStringCurrentFrame, L"Current Frame").c_str(),
                    screenX((g.thumb.left + g.thumb.right) / 2));
            break;
        case kPartStart:
            ShowTip(LoadText(kStringLoopStart, L"Loop Start").c_str(), screenX((g.start.left + g.start.right) / 2));
            break;
        case kPartEnd:
            ShowTip(LoadText(kStringLoopEnd, L"Loop End").c_str(), screenX((g.end.left + g.end.right) / 2));
            break;
        case kPartTrack:
            ShowTip(std::to_wstring(ValueAtX(g.track, point.x)).c_str(), screenX(point.x));
            break;
        default:
            tip_.Hide();
        }
    } catch (...) {
    }
}

// SendMessage returns only after the receiver has handled the message, so the new values must be
// stored before this is called.
void CRangeSlider::Notify(UINT message) noexcept
{
    if (notifyWindow_)
        SendMessageW(notifyWindow_, message, WPARAM(Handle()), 0);
}

void CRangeSlider::OnMouseMove(POINT point) noexcept
{
    if (dragging_) {
        const RangeSliderGeometry g = Geometry();
        int value = ValueAtX(g.track, point.x);
        // Applied in this order, min_ wins should it be above max_, a case std::clamp does not
        // allow.
        value = std::min(value, max_);
        value = std::max(value, min_);
        if (dragPart_ == kPartThumb || dragPart_ == kPartTrack) {
            pos_ = value;
            Notify(kRangeSliderPosChanged);
        } else if (dragPart_ == kPartStart) {
            // Markers may cross here and nobody is told yet; OnCaptureChanged sorts them and
            // notifies once.
            rangeStart_ = value;
        } else if (dragPart_ == kPartEnd) {
            rangeEnd_ = value;
        }
        POINT screen = point;
        ClientToScreen(Handle(), &screen);
        ShowTip(std::to_wstring(value).c_str(), screen.x);
        InvalidateRect(Handle(), nullptr, FALSE);
        return;
    }
    const int part = HitTest(point);
    if (part != hotPart_) {
        hotPart_ = part;
        if (part == kPartNone) {
            if (GetCapture() == Handle())
                ReleaseCapture();
        } else {
            // Holding the capture shows when the mouse leaves the slider. Taken
            // again, it would be reported as lost.
            if (GetCapture() != Handle())
                SetCapture(Handle());
        }
        InvalidateRect(Handle(), nullptr, FALSE);
    }
    ShowHoverTip(point);
}

void CRangeSlider::OnButtonDown(POINT point) noexcept
{
    dragPart_ = HitTest(point);
    if (dragPart_ == kPartNone)
        return;
    // Hovering usually holds the capture already. Taking it again would run OnCaptureChanged,
    // which resets the dragPart_ just set.
    if (GetCapture() != Handle())
        SetCapture(Handle());
    dragging_ = true;
    // Handles the press as a first move, so a click on the track jumps there at once.
    OnMouseMove(point);
}

void CRangeSlider::OnCaptureChanged() noexcept
{
    // A start dragged to 90 past an end at 80 becomes 80 to 90 before the receiver reads it.
    // Dragging() and DragPart() still describe the drag during the notification.
    if (dragging_ && (dragPart_ == kPartStart || dragPart_ == kPartEnd) && notifyWindow_) {
        if (rangeEnd_ < rangeStart_)
            std::swap(rangeStart_, rangeEnd_);
        Notify(kRangeSliderRangeChanged);
    }
    dragging_ = false;
    dragPart_ = hotPart_ = kPartNone;
    InvalidateRect(Handle(), nullptr, FALSE);
    tip_.Hide();
}

LRESULT CRangeSlider::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        hotPen_.Reset(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_HOTLIGHT)));
        startBrush_.Reset(CreateSolidBrush(RGB(0, 255, 0)));
        endBrush_.Reset(CreateSolidBrush(RGB(255, 0, 0)));
        tip_.Create(Handle(), RECT{0, 0, 45, 57});
        return 0;
    case WM_DESTROY:
        if (tip_.Exists())
            DestroyWindow(tip_.Handle());
        return 0;
    // The drawing objects go with the last message, which is still passed on to Default.
    case WM_NCDESTROY:
        hotPen_.Reset();
        startBrush_.Reset();
        endBrush_.Reset();
        break;
    case WM_PAINT:
        Paint(wParam);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_MOUSEMOVE:
        OnMouseMove(PointOf(lParam));
        return 0;
    case WM_LBUTTONDOWN:
        OnButtonDown(PointOf(lParam));
        return 0;
    case WM_LBUTTONUP:
        // ReleaseCapture brings WM_CAPTURECHANGED, and that ends the drag, so a release and a
        // capture taken by another window follow the same path.
        if (GetCapture() == Handle())
            ReleaseCapture();
        return 0;
    case WM_CAPTURECHANGED:
        OnCaptureChanged();
        return 0;
    }
    return Default(message, wParam, lParam);
}

} // namespace kinovane::uikit
