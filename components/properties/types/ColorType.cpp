/*
 * Shows, reads and paints colour values in a property cell, steered by four settings: display_,
 * systemColors_, colorNames_ and rgbFormat_. GetTextValue and SetTextValue mirror each other: both
 * try the colour tables first and hand what is not a name to core_, which uses the text format
 * that put_Display sets. Draw builds on both, through SwatchColor for a value held as text and
 * directly for the label, so swatch and label follow the same rules as typed input. The setters
 * announce a change through PutSetting, while a load writes the fields directly.
 */
#include "ColorTables.h"
#include "ItemPicture.h"
#include "KindTypes.h"
#include "StreamWrite.h"
#include "TypeActions.h"

#include <cwctype>
#include <new>

namespace kinovane::properties {

// Gives the type its three editors. The second opens the same control as the first, but with its
// ColorList set to 2. The display mode goes through its setter rather than straight into the
// field, because the setter also writes the matching text format.
CColorType::CColorType() noexcept : CPropertyType<IQdPropertyTypeColor>(kColorClass)
{
    AddEditor(this, L"System", kSystemColorsClsid, L"Selection", L"Selection");
    const VARIANT named = LongValue(2);
    AddEditor(this, L"Named", kSystemColorsClsid, L"Selection", L"Selection", L"ColorList", &named);
    AddEditor(this, L"Wheel", kColorWheelClsid, L"Selection", nullptr);
    put_Display(1);
}

// Common path of the four setters; id is the dispatch id announced for the setting. An equal value
// returns early without a notice or a redraw. The new value is stored before Changed, so a
// listener that reads the setting back sees it.
HRESULT CColorType::PutSetting(SHORT& setting, SHORT value, DISPID id) noexcept
{
    if (setting == value)
        return S_OK;
    setting = value;
    core_.Changed(id);
    core_.RedrawList();
    return S_OK;
}

STDMETHODIMP CColorType::get_Display(SHORT* display) noexcept
{
    *display = display_;
    return S_OK;
}

STDMETHODIMP CColorType::put_Display(SHORT display) noexcept
{
    if (display_ == display)
        return S_OK;
    // Modes 0 and 1 have formats of their own, and any other number gives the plain decimal one.
    // In mode 1 the masks of r and b trade places with rgbFormat_: with format 0 red is the low
    // byte, so 0x000000FF shows as r=255.
    const wchar_t* format = display == 0   ? L"0x%hFFFFFFFF"
                            : display == 1 ? (rgbFormat_ ? L"[r=%i00FF0000,g=%i0000FF00,b=%i000000FF,a=%iFF000000]"
                                                         : L"[r=%i000000FF,g=%i0000FF00,b=%i00FF0000,a=%iFF000000]")
                                           : L"%iFFFFFFFF";
    CBstr text = Text(format);
    core_.PutTextFormat(text.Get());
    return PutSetting(display_, display, 1);
}

STDMETHODIMP CColorType::get_SystemColors(SHORT* choice) noexcept
{
    *choice = systemColors_;
    return S_OK;
}
STDMETHODIMP CColorType::put_SystemColors(SHORT choice) noexcept
{
    return PutSetting(systemColors_, choice, 2);
}
STDMETHODIMP CColorType::get_ColorNames(VARIANT_BOOL* names) noexcept
{
    *names = colorNames_;
    return S_OK;
}
STDMETHODIMP CColorType::put_ColorNames(VARIANT_BOOL names) noexcept
{
    return PutSetting(colorNames_, names, 3);
}
STDMETHODIMP CColorType::get_RgbFormat(SHORT* format) noexcept
{
    *format = rgbFormat_;
    return S_OK;
}
STDMETHODIMP CColorType::put_RgbFormat(SHORT format) noexcept
{
    return PutSetting(rgbFormat_, format, 4);
}

HRESULT CColorType::LoadExtra(DWORD, IStream* stream, std::function<void()>& apply)
{
    SHORT shorts[4] = {};
    if (HRESULT hr = ReadShorts(stream, shorts, 4); FAILED(hr))
        return hr;
    // Nothing changes until the caller runs the closure, and a short read returns before it is
    // set. The fields are assigned directly because the setters would raise change notices, and
    // put_Display would also overwrite the text format.
    apply = [this, a = shorts[0], b = shorts[1], c = shorts[2], d = shorts[3]] {
        display_ = a;
        systemColors_ = b;
        colorNames_ = c;
        rgbFormat_ = d;
    };
    return S_OK;
}

HRESULT CColorType::SaveExtra(IStream* stream)
{
    // Eight bytes, in the order in which LoadExtra reads them back; changing one side alone would
    // mix up the settings.
    const SHORT shorts[4] = {display_, systemColors_, colorNames_, rgbFormat_};
    return WriteExact(stream, shorts, sizeof shorts);
}

STDMETHODIMP CColorType::GetTextValue(IQdProperty* property, VARIANT* value, BSTR* text) noexcept
{
    if (!text)
        return E_POINTER;
    *text = nullptr;
    if (!value)
        return S_OK;
    // A value that is already text is shown as it stands, without a look at the tables.
    if (V_VT(value) == VT_BSTR && V_BSTR(value))
        return CopyBstr(V_BSTR(value), text);
    ULONG color = 0;
    if (AsUnsigned(*value, color)) {
        std::wstring name;
        try {
            // System names are given only in mode 2. Without one the named table is tried, which
            // holds red in the high byte, so a value in format 0 is swapped first: 0x000000FF is
            // looked up as 0xFF0000. The swap keeps the top byte, so a system colour cannot match
            // a named one.
            bool named = systemColors_ == 2 && IsSystemColor(color) && ColorNameOf(SystemColorTable(), color, name);
            if (!named && colorNames_)
                named = ColorNameOf(NamedColorTable(), rgbFormat_ == 0 ? SwapRedBlue(color) : color, name);
            if (named) {
                *text = SysAllocStringLen(name.data(), UINT(name.size()));
                return *text ? S_OK : E_OUTOFMEMORY;
            }
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    return core_.GetTextValue(property, value, text);
}

STDMETHODIMP CColorType::SetTextValue(IQdProperty* property, BSTR text, VARIANT* value) noexcept
{
    if (!value)
        return E_POINTER;
    // The VARIANT is treated as pure output: its former content is overwritten and not released,
    // so the caller must not pass one that owns something.
    VariantInit(value);
    uint32_t color = 0;
    bool named = false;
    try {
        // A system name wins over a web colour of the same name. The named table's value is
        // swapped back for format 0, the reverse of the step in GetTextValue. A null text matches
        // nothing.
        named = systemColors_ == 2 && ColorValueOf(SystemColorTable(), text, color);
        if (!named && colorNames_ && ColorValueOf(NamedColorTable(), text, color)) {
            named = true;
            if (rgbFormat_ == 0)
                color = SwapRedBlue(color);
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (!named) {
        // A text without a single digit of the display's numbers names no
        // colour: refused, so the value stays as it was.
        const bool hex = display_ == 0;
        // Hex letters count as digits only in display 0. A text such as "bad", if it names no
        // colour, goes on to core_ there, but in display 1 it is refused with DISP_E_TYPEMISMATCH.
        bool digits = false;
        for (const wchar_t c : TextOf(text))
            digits = digits || (c >= L'0' && c <= L'9') || (hex && std::iswxdigit(c));
        if (!digits)
            return DISP_E_TYPEMISMATCH;
        return core_.SetTextValue(property, text, value);
    }
    V_VT(value) = VT_UI4;
    V_UI4(value) = color;
    return S_OK;
}

bool CColorType::SwatchColor(IQdProperty* property, const VARIANT& value, uint32_t& color) noexcept
{
    // Text is read by the rules for typed input. If it gives no integer the result is false, and
    // Draw leaves the square unfilled but still draws its outline and the text.
    if (V_VT(&value) == VT_BSTR) {
        CVariant read;
        if (FAILED(SetTextValue(property, V_BSTR(&value), read.put())) || !IsIntegerType(V_VT(&read.Get())))
            return false;
        color = V_UI4(&read.Get());
        return true;
    }
    color = V_UI4(&value);
    return true;
}

STDMETHODIMP CColorType::Draw(LONG_PTR handle, IQdProperty* property, VARIANT* value, LONG, RECT* rect) noexcept
{
    if (!value || !rect)
        return E_POINTER;
    const HDC dc = reinterpret_cast<HDC>(handle);
    const RECT swatch = CheckSquare(*rect);
    uint32_t color = 0;
    if (SwatchColor(property, *value, color)) {
        // With system colours off the top byte is dropped, so 0x80000005 is painted as the plain
        // colour 0x000005 and not as system colour 5.
        if (systemColors_ == 0)
            color &= 0x00FFFFFFu;
        RECT fill = swatch;
        if (IsSystemColor(color)) {
            // This brush belongs to the system and must not be deleted, unlike the solid brush of
            // the other branch.
            FillRect(dc, &fill, GetSysColorBrush(int(color & 0x7FFFFFFFu)));
        } else {
            // GDI wants red in the low byte, so format 1 is swapped: 0x00FF8000 becomes
            // 0x000080FF. The top byte is cleared because it has a meaning of its own in a
            // COLORREF.
            const uint32_t gdi = (rgbFormat_ == 1 ? SwapRedBlue(color) : color) & 0x00FFFFFFu;
            const HBRUSH brush = CreateSolidBrush(gdi);
            FillRect(dc, &fill, brush);
            DeleteObject(brush);
        }
    }
    // FillRect leaves out the right and bottom edges, so the outline runs one pixel inside them
    // and covers the rim of the fill.
    const POINT outline[] = {{swatch.left, swatch.top},
                             {swatch.right - 1, swatch.top},
                             {swatch.right - 1, swatch.bottom - 1},
                             {swatch.left, swatch.bottom - 1},
                             {swatch.left, swatch.top}};
    Polyline(dc, outline, 5);
    CBstr text;
    GetTextValue(property, value, text.put());
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    DrawCellText(dc, text.Get(), *rect, swatch.right + 3);
    SetBkMode(dc, oldMode);
    return S_OK;
}

STDMETHODIMP CColorType::GetEditRect(RECT* rect) noexcept
{
    if (!rect)
        return E_POINTER;
    // The same 3 pixel gap as in Draw, so the edit box opens exactly where the text was painted.
    rect->left = CheckSquare(*rect).right + 3;
    return S_OK;
}

STDMETHODIMP CColorType::OnWindowMessage(LONG_PTR hwnd, UINT message, UINT_PTR wParam, LONG_PTR, IQdProperty* property,
                                         LONG, RECT* rect) noexcept
{
    // F4 or a double click opens the value's editor; any other message gives S_FALSE.
    if ((message == WM_KEYDOWN && wParam == VK_F4) || message == WM_LBUTTONDBLCLK)
        return EditValue(hwnd, property, 0, 0, rect);
    return S_FALSE;
}

} // namespace kinovane::properties
