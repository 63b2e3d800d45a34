/*
 * Implements three numeric value types of a property list: whole numbers, floating-point numbers
 * and a fraction shown as a filled bar. Each steps a property by reading its current value, adding
 * a multiple of increment_ and writing the result back; a value that does not convert is left
 * alone. The percent type also draws its cell and turns keys and mouse positions into values,
 * which it holds between minValue_ and maxValue_. Loading reads the stream into locals and hands
 * back a function that sets the fields, so nothing changes until the caller runs it.
 */
#include "KindTypes.h"
#include "StreamWrite.h"
#include "TypeActions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kinovane::properties {

// ----- Number -----

STDMETHODIMP CNumberType::get_Increment(LONG* increment) noexcept
{
    if (!increment)
        return E_POINTER;
    *increment = increment_;
    return S_OK;
}

STDMETHODIMP CNumberType::put_Increment(LONG increment) noexcept
{
    increment_ = increment;
    return S_OK;
}

STDMETHODIMP CNumberType::IncrementValue(IQdProperty* property, LONG increments) noexcept
{
    LONG value = 0;
    if (AsLong(ValueOf(property).Get(), value)) {
        // 32-bit arithmetic that wraps rather than overflows.
        const auto stepped = LONG(ULONG(value) + ULONG(increments) * ULONG(increment_));
        // A negative count steps down through the same unsigned sum: value 10, increments -2 and
        // increment_ 5 give 0, and 2147483647 plus 1 becomes -2147483648.
        PutValue(property, LongValue(stepped));
    }
    return S_OK;
}

HRESULT CNumberType::LoadExtra(DWORD, IStream* stream, std::function<void()>& apply)
{
    LONG increment = 0;
    if (HRESULT hr = ReadExact(stream, &increment, sizeof increment); FAILED(hr))
        return hr;
    // The local is copied because it is gone when apply runs; the captured this means the object
    // must still be alive then.
    apply = [this, increment] { increment_ = increment; };
    return S_OK;
}

HRESULT CNumberType::SaveExtra(IStream* stream)
{
    return WriteValue(stream, increment_);
}

// ----- Real -----

STDMETHODIMP CRealType::get_Increment(double* increment) noexcept
{
    if (!increment)
        return E_POINTER;
    *increment = increment_;
    return S_OK;
}

STDMETHODIMP CRealType::put_Increment(double increment) noexcept
{
    increment_ = increment;
    return S_OK;
}

STDMETHODIMP CRealType::IncrementValue(IQdProperty* property, LONG increments) noexcept
{
    double value = 0;
    // increments is converted to double before the product, so it cannot overflow as an integer:
    // 1.5 plus 3 steps of 0.25 gives 2.25.
    if (AsDouble(ValueOf(property).Get(), value))
        PutDouble(property, value + increments * increment_);
    return S_OK;
}

HRESULT CRealType::LoadExtra(DWORD, IStream* stream, std::function<void()>& apply)
{
    double increment = 0;
    if (HRESULT hr = ReadExact(stream, &increment, sizeof increment); FAILED(hr))
        return hr;
    apply = [this, increment] { increment_ = increment; };
    return S_OK;
}

HRESULT CRealType::SaveExtra(IStream* stream)
{
    return WriteValue(stream, increment_);
}

// ----- Percent -----

namespace {

// The bar's area: the cell less 2 pixels on every side.
RECT BarArea(const RECT& cell) noexcept
{
    // A cell narrower than 4 pixels turns inside out, as 0 to 3 becomes 2 to 1, so Draw and
    // ValueAt test the width before using it.
    return RECT{cell.left + 2, cell.top + 2, cell.right - 2, cell.bottom - 2};
}

} // namespace

STDMETHODIMP CPercentType::get_MinValue(double* value) noexcept
{
    if (!value)
        return E_POINTER;
    *value = minValue_;
    return S_OK;
}

STDMETHODIMP CPercentType::put_MinValue(double value) noexcept
{
    minValue_ = value;
    core_.Changed(1);
    return S_OK;
}

STDMETHODIMP CPercentType::get_MaxValue(double* value) noexcept
{
    if (!value)
        return E_POINTER;
    *value = maxValue_;
    return S_OK;
}

STDMETHODIMP CPercentType::put_MaxValue(double value) noexcept
{
    maxValue_ = value;
    core_.Changed(2);
    return S_OK;
}

STDMETHODIMP CPercentType::get_Color(OLE_COLOR* color) noexcept
{
    if (!color)
        return E_POINTER;
    *color = color_;
    return S_OK;
}

STDMETHODIMP CPercentType::put_Color(OLE_COLOR color) noexcept
{
    color_ = color;
    core_.Changed(3);
    // Draw paints with color_, so cells already on screen need repainting to show the new one.
    core_.RedrawList();
    return S_OK;
}

STDMETHODIMP CPercentType::get_Increment(double* increment) noexcept
{
    if (!increment)
        return E_POINTER;
    *increment = increment_;
    return S_OK;
}

STDMETHODIMP CPercentType::put_Increment(double increment) noexcept
{
    increment_ = increment;
    return S_OK;
}

// Holds a value to the limits, so 1.2 with limits 0 and 1 becomes 1. NaN fails both comparisons
// and comes back unchanged.
double CPercentType::Limited(double value) const noexcept
{
    if (value > maxValue_)
        return maxValue_;
    if (value < minValue_)
        return minValue_;
    return value;
}

// Maps a pixel column linearly to a value: in an area from 10 to 110 with limits 0 and 1, x = 35
// gives 0.25. An x outside the area gives a value outside the limits, which is why the callers
// pass the result through Limited.
double CPercentType::ValueAt(LONG x, const RECT& area) const noexcept
{
    const LONG width = area.right - area.left;
    // A bar without width has no place to point at: its lowest value.
    if (width <= 0)
        return minValue_;
    return double(x - area.left) / width * (maxValue_ - minValue_) + minValue_;
}

STDMETHODIMP CPercentType::IncrementValue(IQdProperty* property, LONG increments) noexcept
{
    double value = 0;
    if (AsDouble(ValueOf(property).Get(), value))
        PutDouble(property, Limited(value + increments * increment_));
    return S_OK;
}

STDMETHODIMP CPercentType::Draw(LONG_PTR handle, IQdProperty*, VARIANT* value, LONG, RECT* rect) noexcept
{
    if (!value || !rect)
        return E_POINTER;
    const HDC dc = reinterpret_cast<HDC>(handle);
    const RECT area = BarArea(*rect);
    const LONG width = std::max<LONG>(area.right - area.left, 0);
    double v = 0;
    AsDouble(*value, v);
    // Equal limits would divide by zero, so the limit itself stands in and is cut to 0..1 below:
    // both at 5 fill the bar, both at 0 leave it empty.
    double fraction = maxValue_ == minValue_ ? maxValue_ : (v - minValue_) / (maxValue_ - minValue_);
    // Also the fraction of an empty range stays inside the cell.
    if (!(fraction >= 0))
        fraction = 0;
    // The negated test above also turns NaN into 0, so the cast to LONG below gets a fraction from
    // 0 to 1.
    if (fraction > 1)
        fraction = 1;
    const RECT bar{area.left, area.top, area.left + LONG(fraction * width), area.bottom};
    if (bar.right > bar.left && area.bottom > area.top) {
        const HBRUSH brush = CreateSolidBrush(color_);
        FillRect(dc, &bar, brush);
        DeleteObject(brush);
    }
    // A strip of up to 2 pixels follows the bar, cut off at the area's right edge, so a full bar
    // has none. Its brush is the one selected in the caller's dc and must not be deleted here.
    const RECT strip{bar.right, area.top, std::min(bar.right + 2, std::max(area.right, bar.right)), area.bottom};
    if (strip.right > strip.left && area.bottom > area.top)
        FillRect(dc, &strip, HBRUSH(GetCurrentObject(dc, OBJ_BRUSH)));
    const double percent = std::round(v * 100);
    wchar_t text[32] = L"";
    // A value of 0.256 shows as 26%. One that is not finite or does not fit an int leaves the text
    // empty, since casting it would be undefined.
    if (std::isfinite(percent) && std::fabs(percent) < 2147483647.0)
        std::swprintf(text, 32, L"%i%ls", int(percent), L"%");
    RECT textArea = area;
    // Transparent mode keeps the text from erasing the bar beneath it; the old mode is put back
    // because the dc is the caller's.
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, text, -1, &textArea, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
    SetBkMode(dc, oldMode);
    return S_OK;
}

STDMETHODIMP CPercentType::OnWindowMessage(LONG_PTR, UINT message, UINT_PTR wParam, LONG_PTR lParam,
                                           IQdProperty* property, LONG, RECT* rect) noexcept
{
    // Without a rect the area is inside out, PtInRect finds no point in it and a click is refused.
    const RECT area = BarArea(rect ? *rect : RECT{});
    const POINT point = PointOf(lParam);
    switch (message) {
    case WM_KEYDOWN: {
        if (wParam != VK_SPACE && wParam != VK_LEFT && wParam != VK_RIGHT)
            return S_FALSE;
        double value = 0;
        if (!AsDouble(ValueOf(property).Get(), value))
            return E_FAIL;
        // Keys use these fixed steps rather than increment_: Right takes 0.50 to 0.51, or to 0.55
        // with Ctrl held.
        const double step = KeyHeld(VK_CONTROL) ? 0.05 : 0.01;
        const bool lower = wParam == VK_LEFT || (wParam == VK_SPACE && KeyHeld(VK_SHIFT));
        PutDouble(property, Limited(lower ? value - step : value + step));
        return S_OK;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        if (!PtInRect(&area, point))
            return S_FALSE;
        PutDouble(property, Limited(ValueAt(point.x, area)));
        CCellButton(core_.Browser()).Capture(property);
        return S_OK;
    }
    case WM_MOUSEMOVE: {
        // After a press on the bar, moves follow the pointer even outside it, until the button is
        // released; Limited then keeps the value at the nearer end.
        if (!CCellButton(core_.Browser()).Captures(property))
            return S_FALSE;
        PutDouble(property, Limited(ValueAt(point.x, area)));
        return S_OK;
    }
    case WM_LBUTTONUP:
        CCellButton(core_.Browser()).Capture(nullptr);
        return S_FALSE;
    default:
        return S_FALSE;
    }
}

// Reads all four fields before any is applied, so a stream that ends midway leaves the settings as
// they were. The order must match SaveExtra: minimum, maximum, color, increment.
HRESULT CPercentType::LoadExtra(DWORD, IStream* stream, std::function<void()>& apply)
{
    double minValue = 0, maxValue = 0, increment = 0;
    OLE_COLOR color = 0;
    if (HRESULT hr = ReadExact(stream, &minValue, sizeof minValue); FAILED(hr))
        return hr;
    if (HRESULT hr = ReadExact(stream, &maxValue, sizeof maxValue); FAILED(hr))
        return hr;
    if (HRESULT hr = ReadExact(stream, &color, sizeof color); FAILED(hr))
        return hr;
    if (HRESULT hr = ReadExact(stream, &increment, sizeof increment); FAILED(hr))
        return hr;
    apply = [=, this] {
        minValue_ = minValue;
        maxValue_ = maxValue;
        color_ = color;
        increment_ = increment;
    };
    return S_OK;
}

HRESULT CPercentType::SaveExtra(IStream* stream)
{
    if (HRESULT hr = WriteValue(stream, minValue_); FAILED(hr))
        return hr;
    if (HRESULT hr = WriteValue(stream, maxValue_); FAILED(hr))
        return hr;
    if (HRESULT hr = WriteValue(stream, color_); FAILED(hr))
        return hr;
    return WriteValue(stream, increment_);
}

} // namespace kinovane::properties
