/*
 * Runs a colour wheel control: mouse positions become colours, colours become marker positions,
 * and event sinks hear of new selections. Press starts a drag, Track turns the pointer into a hue
 * or a selection, and Notify passes it on. GeometryOf gives hit tests, markers and painting one
 * shared layout. Painting goes from the pixels_ buffer through a cached bitmap, ring_; an empty
 * ring_ asks for a full recompute, squareDirty_ for the inner square only. Colours are held in GDI
 * order and converted at the COM interface and on the way into pixels_.
 */
#include "ColorWheel.h"

#include "ColorTables.h"
#include "DefaultFont.h"
#include "Records.h"
#include "StreamRead.h"
#include "StreamWrite.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace kinovane::properties {

namespace {

// GDI order has red in the low byte, so the entries run red, magenta, blue, cyan, green, yellow.
// They sit 60 degrees apart, clockwise on the wheel from red at the top, a direction HuePosition
// depends on.
constexpr uint32_t kHueTable[] = {0x0000FF, 0xFF00FF, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF};
constexpr double kDegrees = 57.29577951307855;
constexpr double kRadians = 0.017453292519944444;
constexpr double kSixtieth = 0.016666666666666666;
constexpr LONG kSwatch = 25;

// Degrees clockwise on the screen from 3 o'clock (y grows downward).
double ScreenAngle(LONG dx, LONG dy) noexcept
{
    if (dx == 0 && dy == 0)
        return 0;
    // The angle to the horizontal axis, 0 to 90, which the tests below unfold into the right
    // quadrant; a dx of 0 counts as 90 and avoids the division. (10, 10) gives 45, (-10, 10) gives
    // 135, (-10, -10) gives 225 and (10, -10) gives 315.
    const double base = dx != 0 ? std::fabs(std::atan(std::fabs(double(dy)) / std::fabs(double(dx)))) * kDegrees : 90;
    if (dy > 0 && dx > 0)
        return base;
    if (dy > 0)
        return 180 - base;
    if (dx < 0)
        return 180 + base;
    if (dy < 0)
        return 360 - base;
    return base;
}

// Finds the 60-degree sector k of h and the fraction t of the way to the next entry; the last
// sector wraps round to red. For h = 90, k is 1 and t is 0.5, halfway from magenta to blue. One
// subtraction of 360 is enough because RingColorAt passes less than 450.
uint32_t HueOfAngle(double h) noexcept
{
    if (h >= 360)
        h -= 360;
    const int k = std::clamp(int(h * kSixtieth), 0, 5);
    const double t = (h - 60.0 * k) * kSixtieth;
    return MixColors(kHueTable[k], kHueTable[k + 1 < 6 ? k + 1 : 0], t);
}

// Hue (degrees), saturation and lightness of a GDI-order colour.
void HueSaturationLightness(uint32_t color, float& h, float& s, float& l) noexcept
{
    const float r = float(color & 0xFF) * 0.003921569f;
    const float g = float((color >> 8) & 0xFF) * 0.003921569f;
    const float b = float((color >> 16) & 0xFF) * 0.003921569f;
    const float high = std::max({r, g, b});
    const float low = std::min({r, g, b});
    l = (high + low) / 2;
    // A grey has no hue, and its range of about 0 would be a divisor below, so hue and saturation
    // are reported as 0.
    if (high - low < 0.00001f) {
        h = 0;
        s = 0;
        return;
    }
    const float range = high - low;
    s = l > 0.5f ? range / (2 - high - low) : range / (high + low);
    const float rc = (high - r) / range, gc = (high - g) / range, bc = (high - b) / range;
    // The strongest channel sets the base, 0 for red, 2 for green and 4 for blue, in units of 60
    // degrees. Magenta ties red with blue and takes the red branch: 0 - 1 = -1, which is -60
    // degrees and is lifted to 300.
    if (r == high)
        h = bc - gc;
    else if (g == high)
        h = 2 + rc - bc;
    else
        h = 4 + gc - rc;
    h *= 60;
    if (h < 0)
        h += 360;
}

bool InRect(const RECT& rect, LONG x, LONG y) noexcept
{
    const POINT point{x, y};
    return PtInRect(&rect, point) != FALSE;
}

// Locals are destroyed in reverse order, so both selections end before the brush and pen they use
// are destroyed. Keep the declarations in this order.
void Outlined(HDC dc, const RECT& rect, COLORREF color) noexcept
{
    const CGdiObject<HBRUSH> brush(CreateSolidBrush(color));
    const CGdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, RGB(0, 0, 0)));
    const CSelectObject useBrush(dc, brush.Get());
    const CSelectObject usePen(dc, pen.Get());
    Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
}

} // namespace

CColorWheel::CColorWheel() noexcept
{
    SetControlClass(CLSID_QdColorWheel, 0);
    colorEvents_ = ConnectionPoints().Add(this, __uuidof(IQdColorWheelEvents));
}

CColorWheel::~CColorWheel()
{
    // The window has to go while this class is still whole: its WM_DESTROY handler uses readout_
    // and ring_, and virtual calls no longer reach OnMessage here once the destructor body and
    // members are done.
    DestroyControlWindow();
}

PropertyChoices CColorWheel::ChoicesFor(DISPID id) noexcept
{
    return id == 5 ? PropertyChoices(kRgbFormatChoices) : PropertyChoices();
}

// The look of the wheel (thickness, hue, selection, byte order) under
// Appearance, the rest under Misc; the browser names both.
const PropertyCategories& CColorWheel::Categories() const noexcept
{
    // Static, because the method returns a reference that must outlive the call.
    static constexpr PropertyCategoryRange kLook[] = {{2, 5, kCategoryAppearance}};
    static constexpr PropertyCategories kCategories{kLook, kCategoryMisc, {}};
    return kCategories;
}

CColorWheel::Geometry CColorWheel::GeometryOf(const RECT& client) const noexcept
{
    Geometry g;
    const LONG width = client.right - client.left;
    const LONG height = client.bottom - client.top;
    g.cx = (client.left + client.right) / 2;
    g.cy = (client.top + client.bottom) / 2;
    g.outer = std::min(width, height) / 2 - 4;
    g.thickness = thickness_;
    // Radius of the hole inside the ring; the square inscribed in it has a half side of about
    // 0.707 times that. A 200 x 200 client with thickness 25 gives outer 96, a = 71, s = 49 and a
    // square from 51 to 149. With a = 1, s is -1 and the square is inverted, so its users test for
    // right <= left as well as for an empty one.
    const LONG a = std::min(width, height) / 2 - thickness_ - 4;
    if (a > 0) {
        const LONG s = LONG(float(a) * 0.707f) - 1;
        g.square = RECT{g.cx - s, g.cy - s, g.cx + s, g.cy + s};
    }
    g.hueSwatch = RECT{client.left, client.bottom - kSwatch, client.left + kSwatch, client.bottom};
    g.selectionSwatch = RECT{client.right - kSwatch, client.bottom - kSwatch, client.right, client.bottom};
    return g;
}

uint32_t CColorWheel::RingColorAt(const Geometry& g, LONG x, LONG y) const noexcept
{
    // The quarter turn puts the start of the hue table at 12 o'clock: straight up is 270, plus 90
    // makes 360, which HueOfAngle wraps to 0, red.
    return HueOfAngle(ScreenAngle(x - g.cx, y - g.cy) + 90);
}

// Blends from grey at the left edge to the current hue at the right, then towards black above the
// middle row and white below it. Distances are capped at 1, so the right and bottom edges count as
// full strength. The result depends on hue_, which has to be current before the call.
uint32_t CColorWheel::SquareColorAt(const Geometry& g, LONG x, LONG y) const noexcept
{
    const RECT& q = g.square;
    if (q.right <= q.left || q.bottom <= q.top)
        return hue_;
    const double s = std::min(std::fabs(double(x - q.left)) / double(q.right - q.left), 1.0);
    const LONG my = (q.top + q.bottom) / 2;
    const LONG half = (q.bottom - q.top) / 2;
    const double t = half > 0 ? std::min(std::fabs(double(y - my)) / half, 1.0) : 1.0;
    const uint32_t base = MixColors(0x808080, TranslatedColor(hue_), s);
    return MixColors(base, y >= my ? 0xFFFFFF : 0, t);
}

POINT CColorWheel::HuePosition(const Geometry& g, uint32_t color) const noexcept
{
    float h = 0, s = 0, l = 0;
    HueSaturationLightness(color, h, s, l);
    // Inverse of RingColorAt: hue grows anticlockwise from the top, while screen angles grow
    // clockwise from 3 o'clock. Blue, hue 240, lands at 30 degrees; magenta, hue 300, gives -30
    // and wraps to 330.
    double angle = 270.0 - h;
    if (angle < 0)
        angle += 360;
    else if (angle >= 360)
        angle -= 360;
    // The marker sits halfway across the band: outer 96 and thickness 25 give a radius of 84.
    const LONG middle = g.outer - g.thickness / 2;
    return POINT{g.cx + LONG(std::cos(angle * kRadians) * middle), g.cy + LONG(std::sin(angle * kRadians) * middle)};
}

POINT CColorWheel::SquarePosition(const Geometry& g, uint32_t color) const noexcept
{
    float h = 0, s = 0, l = 0;
    HueSaturationLightness(color, h, s, l);
    const RECT& q = g.square;
    // Lightness 0 is the top edge and 1 the bottom, the same direction in which FillSquare runs
    // from black to white.
    return POINT{q.left + LONG(float(q.right - q.left) * s), q.top + LONG(float(q.bottom - q.top) * l)};
}

// Derives both markers and the hue from selection_. The ring marker comes first because hue_ is
// read back from the pixel under it, which keeps the hue in step with what the ring shows there. A
// grey selection has no hue of its own and ends at red.
void CColorWheel::PlaceMarkers() noexcept
{
    const Geometry g = GeometryOf(Bounds());
    squareMarker_ = SquarePosition(g, selection_);
    ringMarker_ = HuePosition(g, selection_);
    hue_ = RingColorAt(g, ringMarker_.x, ringMarker_.y);
    squareDirty_ = true;
}

void CColorWheel::Notify() noexcept
{
    // Bound clients are told first, then the event sinks, which receive the colour in the caller's
    // byte order. alpha_ is not added here, unlike in get_Selection.
    PropertyChanged(4);
    const OLE_COLOR color = SwapColorOrder(selection_, rgbFormat_);
    FireEach<IQdColorWheelEvents>(colorEvents_,
                                  [&](IQdColorWheelEvents* sink) { sink->SelectionChanged(this, color); });
}

STDMETHODIMP CColorWheel::get_WheelThickness(LONG* thickness) noexcept
{
    if (!thickness)
        return E_POINTER;
    *thickness = thickness_;
    return S_OK;
}

STDMETHODIMP CColorWheel::put_WheelThickness(LONG thickness) noexcept
{
    // Holds the thickness to 1 through 5000: 0 becomes 1 and 6000 becomes 5000. Load applies the
    // same limits.
    const LONG clamped = thickness > 4999 ? 5000 : thickness < 2 ? 1 : thickness;
    return PutProperty(2, thickness_, clamped, [this] {
        // The thickness decides both the band and the room left for the square, so the cached
        // picture is dropped as a whole.
        ring_.Reset();
        squareDirty_ = true;
    });
}

STDMETHODIMP CColorWheel::get_Selection(OLE_COLOR* color) noexcept
{
    if (!color)
        return E_POINTER;
    *color = SwapColorOrder(selection_, rgbFormat_) | (OLE_COLOR(alpha_) << 24);
    return S_OK;
}

STDMETHODIMP CColorWheel::put_Selection(OLE_COLOR color) noexcept
{
    const uint32_t stored = SwapColorOrder(color, rgbFormat_);
    // A refused edit leaves before any member has changed. There is no comparison with the old
    // value, so writing the same colour again still notifies and repaints.
    if (!RequestPropertyEdit(4))
        return S_FALSE;
    SetDirty(true);
    selection_ = stored;
    // A drag in progress keeps its markers where the mouse put them.
    if (!Window() || GetCapture() != Window())
        PlaceMarkers();
    Notify();
    Repaint();
    return S_OK;
}

STDMETHODIMP CColorWheel::get_RgbFormat(SHORT* format) noexcept
{
    if (!format)
        return E_POINTER;
    *format = rgbFormat_;
    return S_OK;
}

STDMETHODIMP CColorWheel::put_RgbFormat(SHORT format) noexcept
{
    // selection_ stays in GDI order; only the number callers see changes with the format, which is
    // why the selection is announced again.
    return PutProperty(5, rgbFormat_, format, [this] { Notify(); });
}

STDMETHODIMP CColorWheel::get_Alpha(BYTE* alpha) noexcept
{
    if (!alpha)
        return E_POINTER;
    *alpha = alpha_;
    return S_OK;
}

STDMETHODIMP CColorWheel::put_Alpha(BYTE alpha) noexcept
{
    // Selection carries alpha in its top byte, so a new alpha also changes what get_Selection
    // returns.
    return PutProperty(6, alpha_, alpha, [this] { Notify(); });
}

// Tests the square, then the hue swatch, then the ring. In a small control the swatch can overlap
// the ring, and this order gives it the click. tracking_ becomes 1 for the square or 2 for the
// ring, and must be set before Track, which does nothing at 0.
void CColorWheel::Press(LONG x, LONG y) noexcept
{
    const Geometry g = GeometryOf(Bounds());
    if (InRect(g.square, x, y)) {
        tracking_ = 1;
        SetCapture(Window());
        Track(x, y);
        readoutColor_ = selection_;
        return;
    }
    if (InRect(g.hueSwatch, x, y)) {
        selection_ = hue_;
        readoutColor_ = selection_;
        Notify();
        Repaint();
        return;
    }
    const LONG d = LONG(std::sqrt(double(x - g.cx) * (x - g.cx) + double(y - g.cy) * (y - g.cy)));
    if (d > g.outer || d < g.outer - g.thickness)
        return;
    tracking_ = 2;
    SetCapture(Window());
    Track(x, y);
    readoutColor_ = hue_;
}

void CColorWheel::Track(LONG x, LONG y) noexcept
{
    const Geometry g = GeometryOf(Bounds());
    if (tracking_ == 1) {
        const RECT& q = g.square;
        // A drag that leaves the square slides along its nearest edge. The max keeps the upper
        // bound from falling below the lower one when the square is inverted, which std::clamp
        // does not allow.
        const LONG px = std::clamp(x, q.left, std::max(q.left, q.right));
        const LONG py = std::clamp(y, q.top, std::max(q.top, q.bottom));
        squareMarker_ = POINT{px, py};
        selection_ = SquareColorAt(g, px, py);
        Notify();
        Repaint();
    } else if (tracking_ == 2) {
        const double angle = ScreenAngle(x - g.cx, y - g.cy) * kRadians;
        const LONG middle = g.outer - g.thickness / 2;
        // The pointer sets only the angle; the marker stays in the middle of the band however far
        // away the mouse is.
        ringMarker_ = POINT{g.cx + LONG(std::cos(angle) * middle), g.cy + LONG(std::sin(angle) * middle)};
        const uint32_t hue = RingColorAt(g, x, y);
        // Moving along one radius keeps the hue, so it causes no event and no repaint.
        if (hue == hue_)
            return;
        if (!RequestPropertyEdit(3))
            return;
        squareDirty_ = true;
        // Must precede the next assignment, as SquareColorAt blends from hue_. The square marker
        // stays put and its colour is taken again under the new hue; a marker outside the client,
        // like the initial (-10, -10), yields the pure hue.
        hue_ = hue;
        const RECT client = Bounds();
        selection_ = PtInRect(&client, squareMarker_) ? SquareColorAt(g, squareMarker_.x, squareMarker_.y) : hue;
        Notify();
        Repaint();
    }
}

void CColorWheel::Move(LONG x, LONG y) noexcept
{
    if (tracking_ != 0) {
        Track(x, y);
        readoutColor_ = tracking_ == 1 ? selection_ : hue_;
    } else {
        // A leave request is used up by the WM_MOUSELEAVE it produces, so leaveArmed_ records
        // whether one is pending and OnMessage clears it for the next entry.
        if (!leaveArmed_) {
            TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, Window(), 0};
            leaveArmed_ = TrackMouseEvent(&track) != FALSE;
        }
        const Geometry g = GeometryOf(Bounds());
        const double d2 = double(x - g.cx) * (x - g.cx) + double(y - g.cy) * (y - g.cy);
        const double inner = double(g.outer - g.thickness);
        if (InRect(g.square, x, y))
            readoutColor_ = SquareColorAt(g, x, y);
        else if (InRect(g.hueSwatch, x, y))
            readoutColor_ = selection_;
        else if (d2 >= inner * inner && d2 <= double(g.outer) * g.outer)
            readoutColor_ = RingColorAt(g, x, y);
        else {
            if (readout_)
                ShowWindow(readout_, SW_HIDE);
            return;
        }
    }
    if (!readout_)
        return;
    POINT cursor{};
    GetCursorPos(&cursor);
    SetWindowPos(readout_, HWND_TOP, cursor.x + 16, cursor.y + 21, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // Moving the pop-up does not repaint its contents, so the new colour needs an explicit
    // invalidation.
    InvalidateRect(readout_, nullptr, TRUE);
}

void CColorWheel::OnWindowCreated()
{
    CreateDefaultFont(false, readoutFont_.put());
    RECT text{};
    {
        const CWindowDc dc(Window());
        const CSelectObject font(dc.Dc(), FontHandleOf(readoutFont_.Get()));
        // Sizes the pop-up for a three-digit value with a space on either side; the height allows
        // for three such rows, one for each channel.
        DrawTextW(dc.Dc(), L" R: 255 ", 8, &text, DT_CALCRECT | DT_SINGLELINE);
    }
    readout_ =
        CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, text.right - text.left,
                        (text.bottom - text.top + 2) * 3, Window(), nullptr, ModuleInstance(), nullptr);
    if (readout_) {
        // The object pointer goes in before the window procedure is replaced, because ReadoutProc
        // finds the control through it.
        SetWindowLongPtrW(readout_, GWLP_USERDATA, LONG_PTR(this));
        staticProc_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(readout_, GWLP_WNDPROC, LONG_PTR(&ReadoutProc)));
    }
    RECT client{};
    GetClientRect(Window(), &client);
    // Runs the WM_SIZE handler once by hand, so that the buffer and the markers fit the client
    // area from the start.
    SendMessageW(Window(), WM_SIZE, 0, MAKELPARAM(client.right, client.bottom));
}

LRESULT CALLBACK CColorWheel::ReadoutProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<CColorWheel*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_PAINT) {
        self->PaintReadout(window);
        return 0;
    }
    if (message == WM_DESTROY)
        return 0;
    return CallWindowProcW(self->staticProc_, window, message, wParam, lParam);
}

void CColorWheel::PaintReadout(HWND window) noexcept
{
    PAINTSTRUCT paint{};
    const HDC dc = BeginPaint(window, &paint);
    RECT client{};
    GetClientRect(window, &client);
    {
        // The enclosing block destroys the selections, pen and brush while the DC is still valid,
        // ahead of EndPaint.
        const CGdiObject<HBRUSH> brush(CreateSolidBrush(GetSysColor(COLOR_INFOBK)));
        const CGdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWFRAME)));
        const CSelectObject useBrush(dc, brush.Get());
        const CSelectObject usePen(dc, pen.Get());
        Rectangle(dc, client.left, client.top, client.right, client.bottom);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
        const CSelectObject font(dc, FontHandleOf(readoutFont_.Get()));
        RECT line = client;
        InflateRect(&line, -3, -3);
        const wchar_t* labels[] = {L"R: ", L"G: ", L"B: "};
        for (int i = 0; i < 3; ++i) {
            wchar_t text[32] = L"";
            // Byte i of a GDI-order colour is red, green or blue in turn: 0x0000FF reads R: 255,
            // G: 0, B: 0.
            std::swprintf(text, 32, L"%ls%d", labels[i], int((readoutColor_ >> (8 * i)) & 0xFF));
            RECT row{line.left, line.top + 17 * i, line.right, line.top + 17 * (i + 1)};
            DrawTextW(dc, text, -1, &row, DT_SINGLELINE | DT_NOPREFIX);
        }
    }
    EndPaint(window, &paint);
}

LRESULT CColorWheel::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The cast to SHORT keeps the sign: during a captured drag the mouse can be left of or above
    // the client area, where coordinates are negative.
    const LONG x = SHORT(LOWORD(lParam));
    const LONG y = SHORT(HIWORD(lParam));
    switch (message) {
    case WM_DESTROY:
        if (readout_) {
            DestroyWindow(readout_);
            readout_ = nullptr;
        }
        ring_.Reset();
        break;
    case WM_SIZE: {
        // Goes together with refilling pixels_ below. The ring is computed only when ring_ is
        // empty, so clearing the buffer alone would leave zeros everywhere outside the square.
        ring_.Reset();
        const RECT client = Bounds();
        const LONG width = std::max<LONG>(client.right - client.left, 0);
        const LONG height = std::max<LONG>(client.bottom - client.top, 0);
        try {
            pixels_.assign(std::size_t(width) * std::size_t(height), 0);
            pixelWidth_ = width;
            pixelHeight_ = height;
        } catch (const std::bad_alloc&) {
            // Zero dimensions no longer match a drawable size, so DrawContent tries the allocation
            // again at the next paint.
            pixels_.clear();
            pixelWidth_ = pixelHeight_ = 0;
        }
        const Geometry g = GeometryOf(client);
        squareMarker_ = SquarePosition(g, selection_);
        // Placed from hue_ and not from the selection, so that resizing with a grey selected does
        // not throw the ring marker back to red.
        ringMarker_ = HuePosition(g, hue_);
        squareDirty_ = true;
        return 0;
    }
    // DrawContent paints background pixels along with the wheel, so a separate erase would only
    // add flicker.
    case WM_ERASEBKGND:
    case WM_LBUTTONDBLCLK:
        return 0;
    case WM_LBUTTONDOWN:
        Press(x, y);
        return 0;
    case WM_MOUSEMOVE:
        Move(x, y);
        return 0;
    case WM_LBUTTONUP:
        if (GetCapture() == Window()) {
            // The release point counts as the last step of the drag. It must come before
            // ReleaseCapture, which sends WM_CAPTURECHANGED and so sets tracking_ to 0.
            Track(x, y);
            ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        // The one place where a drag ends, whether the button came up or another window took the
        // capture.
        tracking_ = 0;
        return 0;
    case WM_MOUSELEAVE:
        leaveArmed_ = false;
        if (readout_)
            ShowWindow(readout_, SW_HIDE);
        return 0;
    default:
        break;
    }
    return CWindowedControlCore::OnMessage(message, wParam, lParam);
}

// Writes the square into pixels_ column by column, with width as the row stride. Each column's own
// colour runs from grey 128 at the left to the hue at the right: for pure red in a 98-pixel
// square, column 0 is (128, 128, 128) and column 97 is (255, 0, 0).
void CColorWheel::FillSquare(const Geometry& g, LONG width) noexcept
{
    const RECT& q = g.square;
    const LONG w2 = q.right - q.left;
    const LONG h2 = q.bottom - q.top;
    if (w2 <= 0 || h2 <= 0)
        return;
    const LONG half = h2 / 2;
    const uint32_t hue = TranslatedColor(hue_) & 0x00FFFFFFu;
    auto at = [&](LONG column, LONG row) -> uint32_t* {
        const LONG x = q.left + column;
        const LONG y = q.top + row;
        // Skips pixels outside the buffer, so a square that reaches past it cannot write out of
        // range.
        if (x < 0 || y < 0 || x >= width || y >= pixelHeight_)
            return nullptr;
        return &pixels_[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    };
    for (LONG c = 0; c < w2; ++c) {
        double column[3];
        for (int i = 0; i < 3; ++i) {
            const double target = double((hue >> (8 * i)) & 0xFF);
            // A square one pixel wide shows the pure hue.
            column[i] = w2 > 1 ? 128 + c * (target - 128) / (w2 - 1) : target;
        }
        auto pixel = [](const double bytes[3]) {
            uint32_t gdi = 0;
            for (int i = 0; i < 3; ++i)
                gdi |= (uint32_t(LONG(bytes[i])) & 0xFF) << (8 * i);
            return SwapRedBlue(gdi);
        };
        // Upper half, from black in row 0 towards the column's colour; with half = 49, row 48 has
        // 48/49 of it.
        for (LONG i = 0; i < half; ++i) {
            const double bytes[3] = {i * column[0] / half, i * column[1] / half, i * column[2] / half};
            if (uint32_t* p = at(c, i))
                *p = pixel(bytes);
        }
        // Lower half, filled from the bottom up: j = 0 is white in the last row, and the column's
        // colour is approached towards the middle.
        for (LONG j = 0; j < h2 - half; ++j) {
            double bytes[3];
            for (int i = 0; i < 3; ++i)
                bytes[i] = half > 0 ? 255 + j * (column[i] - 255) / half : 255;
            if (uint32_t* p = at(c, h2 - 1 - j))
                *p = pixel(bytes);
        }
    }
}

void CColorWheel::DrawContent(HDC target, const RECT& rect)
{
    const Geometry g = GeometryOf(rect);
    // An outer radius of 1 needs at least 10 pixels each way, so the sizes used below are
    // positive.
    if (g.outer < 1)
        return;
    const LONG width = rect.right - rect.left;
    const LONG height = rect.bottom - rect.top;
    // The buffer follows the size it draws (a view drawn without a window).
    if (width != pixelWidth_ || height != pixelHeight_) {
        try {
            pixels_.assign(std::size_t(width) * std::size_t(height), 0);
        } catch (const std::bad_alloc&) {
            return;
        }
        pixelWidth_ = width;
        pixelHeight_ = height;
        ring_.Reset();
    }
    bool computeRing = false;
    // An empty ring_ means that nothing cached can be used. If the bitmap cannot be created,
    // drawing goes straight to the target and is recomputed at each paint.
    if (!ring_) {
        ring_.Reset(CreateCompatibleBitmap(target, width, height));
        computeRing = true;
    }
    // Local geometry inside the bitmap (or the target at the origin).
    const RECT local{0, 0, width, height};
    const Geometry l = GeometryOf(local);
    CMemoryDc memory(target);
    HDC dc = target;
    std::optional<CSelectObject> ringSelected;
    if (ring_ && memory) {
        ringSelected.emplace(memory.Dc(), ring_.Get());
        dc = memory.Dc();
    }
    // The bitmap has its own origin at 0, 0; only direct drawing has to be shifted to where rect
    // lies.
    const LONG offsetX = dc == target ? rect.left : 0;
    const LONG offsetY = dc == target ? rect.top : 0;
    if (computeRing || !ring_) {
        const uint32_t back = SwapRedBlue(TranslatedColor(background_) & 0x00FFFFFFu);
        const double outer2 = double(l.outer) * l.outer;
        const double inner = double(l.outer - l.thickness);
        const double inner2 = inner * inner;
        for (LONG y = 0; y < height; ++y)
            for (LONG x = 0; x < width; ++x) {
                const double d2 = double(x - l.cx) * (x - l.cx) + double(y - l.cy) * (y - l.cy);
                pixels_[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                    d2 >= inner2 && d2 <= outer2 ? SwapRedBlue(RingColorAt(l, x, y)) : back;
            }
    }
    const uint32_t hue = TranslatedColor(hue_) & 0x00FFFFFFu;
    // selection_ keeps the top byte a caller wrote. It is masked off before translation because a
    // top byte of 0x80 in an OLE_COLOR marks a system colour.
    const uint32_t selected = TranslatedColor(selection_ & 0x00FFFFFFu) & 0x00FFFFFFu;
    if (computeRing || squareDirty_ || !ring_) {
        FillSquare(l, width);
        void* bits = nullptr;
        const CGdiObject<HBITMAP> section = CreateDib32(target, width, height, true, &bits);
        if (section) {
            // The buffer was sized to width x height above, so it fills the section exactly.
            std::copy(pixels_.begin(), pixels_.end(), static_cast<uint32_t*>(bits));
            const CMemoryDc sectionDc(target);
            const CSelectObject use(sectionDc.Dc(), section.Get());
            BitBlt(dc, offsetX, offsetY, width, height, sectionDc.Dc(), 0, 0, SRCCOPY);
        }
        squareDirty_ = false;
    }
    RECT hueSwatch = l.hueSwatch, selectionSwatch = l.selectionSwatch;
    OffsetRect(&hueSwatch, offsetX, offsetY);
    OffsetRect(&selectionSwatch, offsetX, offsetY);
    Outlined(dc, hueSwatch, hue);
    Outlined(dc, selectionSwatch, selected);
    if (dc != target) {
        BitBlt(target, rect.left, rect.top, width, height, dc, 0, 0, SRCCOPY);
        ringSelected.reset();
    }
    // Markers go on the target after the copy, never into the cached bitmap, where their old
    // positions would remain when they move.
    for (const POINT& marker : {ringMarker_, squareMarker_})
        Ellipse(target, marker.x - 3, marker.y - 3, marker.x + 3, marker.y + 3);
}

STDMETHODIMP CColorWheel::Load(IStream* stream) noexcept
{
    if (!stream)
        return E_POINTER;
    // Values are read into locals and stored only once all reads have succeeded, so a short or
    // broken stream leaves the control as it was. The order of reads must match Save.
    SHORT format = 0;
    LONG thickness = 0;
    OLE_COLOR background = 0;
    if (HRESULT hr = ReadVersion(stream); FAILED(hr))
        return hr;
    if (HRESULT hr = ReadExact(stream, &format, sizeof format); FAILED(hr))
        return hr;
    if (HRESULT hr = ReadExact(stream, &thickness, sizeof thickness); FAILED(hr))
        return hr;
    if (HRESULT hr = ReadExact(stream, &background, sizeof background); FAILED(hr))
        return hr;
    rgbFormat_ = format;
    // A stored thickness is held to the range a write keeps.
    thickness_ = thickness > 4999 ? 5000 : thickness < 2 ? 1 : thickness;
    background_ = background;
    ring_.Reset();
    squareDirty_ = true;
    return S_OK;
}

STDMETHODIMP CColorWheel::Save(IStream* stream, BOOL clearDirty) noexcept
{
    if (!stream)
        return E_POINTER;
    if (HRESULT hr = WriteVersion(stream); FAILED(hr))
        return hr;
    if (HRESULT hr = WriteValue(stream, rgbFormat_); FAILED(hr))
        return hr;
    if (HRESULT hr = WriteValue(stream, thickness_); FAILED(hr))
        return hr;
    if (HRESULT hr = WriteValue(stream, background_); FAILED(hr))
        return hr;
    // Reached only after every write succeeded; a failed save leaves the control marked as
    // changed.
    if (clearDirty)
        SetDirty(false);
    return S_OK;
}

STDMETHODIMP CColorWheel::GetSizeMax(ULARGE_INTEGER* size) noexcept
{
    if (!size)
        return E_POINTER;
    // Format 2, thickness 4 and background 4 bytes make 10, which leaves 4 for the version. A
    // field added to Save has to be counted here too.
    size->QuadPart = 14;
    return S_OK;
}

} // namespace kinovane::properties
