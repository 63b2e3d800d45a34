// What the property types that draw and edit their own values share: reading
// and writing the edited property's value, the point of a mouse message, the
// browser's row capture, held keys, and the push button of a value cell.
#pragma once

#include "OleValues.h"
#include "StreamRead.h"
#include "Properties_h.h"
#include "com/ComPtr.h"

#include <windows.h>

namespace kinovane::properties {

// The property's value (empty when it cannot be read).
CVariant ValueOf(IQdProperty* property) noexcept;
// Writes the value through the property; its result.
HRESULT PutValue(IQdProperty* property, const VARIANT& value) noexcept;
HRESULT PutShort(IQdProperty* property, SHORT value, VARTYPE type = VT_I2) noexcept;
HRESULT PutDouble(IQdProperty* property, double value) noexcept;
// An empty object reference (VT_DISPATCH, null).
HRESULT PutNullObject(IQdProperty* property) noexcept;

// A string for a setting (null for null).
inline CBstr Text(const wchar_t* text) noexcept
{
    return CBstr(text ? SysAllocString(text) : nullptr);
}

inline VARIANT ShortValue(SHORT value) noexcept
{
    VARIANT result;
    V_VT(&result) = VT_I2;
    V_I2(&result) = value;
    return result;
}

inline VARIANT LongValue(LONG value) noexcept
{
    VARIANT result;
    V_VT(&result) = VT_I4;
    V_I4(&result) = value;
    return result;
}

// Two-byte settings of a stream, read aside.
inline HRESULT ReadShorts(IStream* stream, SHORT* values, std::size_t count)
{
    return ReadExact(stream, values, count * sizeof(SHORT));
}

// The value as a double or a 32-bit integer; false when it does not convert.
bool AsDouble(const VARIANT& value, double& out) noexcept;
bool AsLong(const VARIANT& value, LONG& out) noexcept;
bool AsUnsigned(const VARIANT& value, ULONG& out) noexcept;
// Whether the variant type is one of the integer types.
bool IsIntegerType(VARTYPE type) noexcept;

// The point of a mouse message: signed 16-bit x and y.
inline POINT PointOf(LONG_PTR lParam) noexcept
{
    return POINT{SHORT(LOWORD(lParam)), SHORT(HIWORD(lParam))};
}

// Whether the key is down now (asynchronous key state).
bool KeyHeld(int key) noexcept;

// A push button drawn in a value cell: pressed with the browser's row
// capture, tracked while the mouse moves and released with the button.
class CCellButton {
public:
    // The browser's site, or null without a browser (the button then ignores
    // the mouse).
    explicit CCellButton(IQdPropertyBrowser* browser) noexcept;
    // Whether the row holds the capture with its pushed state set.
    bool Pushed(IQdProperty* property) const noexcept;
    void Press(IQdProperty* property) noexcept;
    // While the row holds the capture: pushed while the point is in the cell.
    void Track(IQdProperty* property, POINT point, const RECT& cell) noexcept;
    // Whether the row held the capture, which is released; `inside` tells
    // where the button came up.
    bool Release(IQdProperty* property, POINT point, const RECT& cell, bool& inside) noexcept;
    bool Captures(IQdProperty* property) const noexcept;
    // Gives the row the capture (null releases it).
    void Capture(IQdProperty* property) noexcept;

private:
    IQdPropertyBrowser* browser_;
    ComPtr<IQdBrowserSite> site_;
};

} // namespace kinovane::properties

namespace kinovane::properties {

// Tells the listeners of the browser's data loader that the property changed
// (its row is read again); nothing without a browser.
void ReportPropertyChanged(IQdPropertyBrowser* browser, IQdProperty* property) noexcept;

} // namespace kinovane::properties
