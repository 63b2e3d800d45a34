/*
 * Shows a dial with a pointer and turns mouse positions and typed text into an angle. Both inputs
 * end in put_Angle, which hands PutProperty a step that brings the edit box up to date; a changed
 * edit box reports back to put_Angle, and UpdateEditText stops that circle by writing only text
 * that differs. The ring of dots is kept in a bitmap until the size changes, while the pointer is
 * drawn over it at each paint.
 */
#include "AnglePicker.h"
#include "VersionStream.h"

#include "DefaultFont.h"
#include "Records.h"

#include <cmath>
#include <cstdlib>
#include <cwchar>

namespace kinovane::properties {

namespace {

constexpr double kRadians = 0.017453292519944444;
constexpr double kDegrees = 57.29577951307855;

// Screen y grows downwards, so the sine is subtracted and angles run counter-clockwise. With
// center (50, 50) and radius 40, 90 degrees gives (50, 10).
POINT OnCircle(LONG cx, LONG cy, double degrees, LONG radius) noexcept
{
    const double a = degrees * kRadians;
    return POINT{cx + LONG(std::cos(a) * radius), cy - LONG(std::sin(a) * radius)};
}

} // namespace

CAnglePicker::CAnglePicker() noexcept
{
    SetControlClass(CLSID_QdAnglePicker, 0);
    wchar_t face[] = L"MS Sans Serif";
    FONTDESC description{sizeof(FONTDESC), face, CY{}, FW_NORMAL, DEFAULT_CHARSET, FALSE, FALSE, FALSE};
    // A CY counts ten-thousandths, so this is a size of 10 points.
    description.cySize.int64 = 10 * 10000;
    OleCreateFontIndirect(&description, __uuidof(IFontDisp), font_.put_void());
}

CAnglePicker::~CAnglePicker()
{
    // Done here, while this class's members still exist, because WM_DESTROY is handled with dial_
    // and edit_.
    DestroyControlWindow();
}

STDMETHODIMP CAnglePicker::get_Angle(LONG* angle) noexcept
{
    if (!angle)
        return E_POINTER;
    *angle = angle_;
    return S_OK;
}

// No range is enforced: a typed 400 is stored as 400, and the pointer then stands where 40 would
// put it.
STDMETHODIMP CAnglePicker::put_Angle(LONG angle) noexcept
{
    return PutProperty(1, angle_, angle, [this] { UpdateEditText(); });
}

void CAnglePicker::UpdateEditText() noexcept
{
    if (!edit_)
        return;
    wchar_t wanted[32] = L"";
    std::swprintf(wanted, 32, L"%ld", long(angle_));
    wchar_t current[32] = L"";
    GetWindowTextW(edit_, current, 32);
    // Setting the text raises EN_CHANGE, which calls put_Angle again. Equal text is left alone,
    // which ends the circle and keeps the caret in place while digits are typed.
    if (std::wcscmp(wanted, current) != 0)
        SetWindowTextW(edit_, wanted);
}

LONG CAnglePicker::AngleAt(const RECT& client, LONG x, LONG y) noexcept
{
    const LONG cx = (client.left + client.right) / 2;
    const LONG cy = (client.top + client.bottom) / 2;
    const LONG dx = x - cx;
    const LONG dy = cy - y;
    if (dx == 0 && dy == 0)
        return 0;
    // The slope against the horizontal axis, 0 to 90 degrees, from absolute distances; a point
    // straight above or below the center would divide by zero and gets 90. The signs then choose
    // the quadrant: with center (50, 50), the point (30, 60) has dx -20 and dy -10, so 26.57
    // becomes 206.57 and is cut to 206.
    const double base = dx != 0 ? std::fabs(std::atan(std::fabs(double(dy)) / std::fabs(double(dx)))) * kDegrees : 90;
    double angle = base;
    if (dy > 0 && dx > 0)
        angle = base;
    else if (dy > 0)
        angle = 180 - base;
    else if (dy <= 0 && dx < 0)
        angle = 180 + base;
    else if (dy < 0) {
        angle = 360 - base;
        if (angle >= 360)
            angle = 359;
    }
    return LONG(angle);
}

void CAnglePicker::OnWindowCreated()
{
    // Created without a size; WM_SIZE puts it in its corner.
    edit_ = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, 0, 0, Window(), nullptr,
                            ModuleInstance(), nullptr);
    if (edit_)
        SendMessageW(edit_, WM_SETFONT, WPARAM(FontHandleOf(font_.Get())), TRUE);
    // The angle may have been set before there was an edit box to show it.
    UpdateEditText();
}

LRESULT CAnglePicker::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESTROY:
        dial_.Reset();
        // Windows destroys the child together with its parent, so the handle is only forgotten.
        edit_ = nullptr;
        break;
    case WM_SIZE: {
        // The bitmap fits the old size; the next paint makes a new one.
        dial_.Reset();
        RECT client{};
        GetClientRect(Window(), &client);
        if (edit_)
            MoveWindow(edit_, client.right - 40, client.top + 5, 32, 17, TRUE);
        return 0;
    }
    case WM_ERASEBKGND:
    case WM_CAPTURECHANGED:
        return 0;
    case WM_COMMAND:
        if (edit_ && HWND(lParam) == edit_ && HIWORD(wParam) == EN_CHANGE) {
            wchar_t text[32] = L"";
            GetWindowTextW(edit_, text, 32);
            // Text that does not start with a number, the empty text included, counts as 0.
            put_Angle(LONG(std::wcstol(text, nullptr, 10)));
            return 0;
        }
        break;
    case WM_LBUTTONDOWN:
        // With the capture, the pointer follows the mouse outside the window too. The press falls
        // through, so a click without any movement also sets the angle.
        SetCapture(Window());
        [[fallthrough]];
    case WM_MOUSEMOVE:
        if (GetCapture() == Window()) {
            RECT client{};
            GetClientRect(Window(), &client);
            // The SHORT casts keep coordinates left of or above the window negative: 0xFFFB is -5,
            // not 65531.
            put_Angle(AngleAt(client, SHORT(LOWORD(lParam)), SHORT(HIWORD(lParam))));
        }
        return 0;
    case WM_LBUTTONUP:
        if (GetCapture() == Window())
            ReleaseCapture();
        return 0;
    default:
        break;
    }
    return CWindowedControlCore::OnMessage(message, wParam, lParam);
}

void CAnglePicker::DrawDial(HDC dc, const RECT& rect) noexcept
{
    const LONG cx = (rect.left + rect.right) / 2;
    const LONG cy = (rect.top + rect.bottom) / 2;
    // The ring stays 4 pixels inside the shorter side, enough for dots that reach 3 pixels out:
    // 100 by 100 gives a radius of 46.
    const LONG r = (std::min(rect.right - rect.left, rect.bottom - rect.top) - 8) / 2;
    FillRect(dc, &rect, GetSysColorBrush(COLOR_BTNFACE));
    const CGdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, RGB(0, 0, 0)));
    const CSelectObject usePen(dc, pen.Get());
    CSelectObject useBrush(dc, nullptr);
    // A dot every 5 degrees, with every ninth one, at multiples of 45 degrees, in the dark color.
    for (int i = 0; i < 72; ++i) {
        const POINT dot = OnCircle(cx, cy, 5.0 * i, r);
        useBrush.Select(GetSysColorBrush(i % 9 == 0 ? COLOR_3DDKSHADOW : COLOR_BTNHIGHLIGHT));
        Ellipse(dc, dot.x - 3, dot.y - 3, dot.x + 3, dot.y + 3);
    }
}

void CAnglePicker::DrawContent(HDC dc, const RECT& rect)
{
    bool drawBackground = false;
    if (!dial_) {
        dial_.Reset(CreateCompatibleBitmap(dc, rect.right - rect.left, rect.bottom - rect.top));
        drawBackground = true;
    }
    // If no bitmap could be made, the dial is drawn straight to the target. The bitmap has its own
    // origin, so the dial is drawn into it at (0, 0).
    if (dial_) {
        const CMemoryDc memory(dc);
        const CSelectObject use(memory.Dc(), dial_.Get());
        const RECT local{0, 0, rect.right - rect.left, rect.bottom - rect.top};
        if (drawBackground)
            DrawDial(memory.Dc(), local);
        BitBlt(dc, rect.left, rect.top, local.right, local.bottom, memory.Dc(), 0, 0, SRCCOPY);
    } else {
        DrawDial(dc, rect);
    }
    const LONG cx = (rect.left + rect.right) / 2;
    const LONG cy = (rect.top + rect.bottom) / 2;
    const LONG r = (std::min(rect.right - rect.left, rect.bottom - rect.top) - 8) / 2;
    const CGdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, RGB(0, 0, 0)));
    const CSelectObject usePen(dc, pen.Get());
    const CSelectObject useBrush(dc, GetSysColorBrush(COLOR_WINDOWTEXT));
    const POINT tip = OnCircle(cx, cy, angle_, r - 8);
    MoveToEx(dc, cx, cy, nullptr);
    LineTo(dc, tip.x, tip.y);
    // The arrow head runs from the tip back 12 pixels, 3 degrees to either side.
    const POINT head[] = {tip, OnCircle(cx, cy, angle_ + 3.0, r - 20), OnCircle(cx, cy, angle_ - 3.0, r - 20)};
    Polygon(dc, head, 3);
}

STDMETHODIMP CAnglePicker::Load(IStream* stream) noexcept
{
    return LoadVersionOnly(stream);
}

STDMETHODIMP CAnglePicker::Save(IStream* stream, BOOL clearDirty) noexcept
{
    return SaveVersionOnly(*this, stream, clearDirty);
}

STDMETHODIMP CAnglePicker::GetSizeMax(ULARGE_INTEGER* size) noexcept
{
    return VersionOnlySize(size);
}

} // namespace kinovane::properties
