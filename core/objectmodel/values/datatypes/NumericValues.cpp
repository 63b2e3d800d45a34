// Float, Percent, Double and the eight integer kinds: one implementation that
// the VARIANT type of the kind steers.
#include "TextConversion.h"
#include "HexText.h"
#include "NumericText.h"
#include "ValueOps.h"
#include "VariantHelpers.h"

namespace kinovane::datatypes {

namespace {

// A text starting "0x" (lower-case x only) is hexadecimal: the value is read
// as a 32-bit number and must then fit the type; "0x" alone is 0.
bool IsHexText(BSTR text) noexcept
{
    return text && SysStringLen(text) >= 2 && text[0] == L'0' && text[1] == L'x';
}

HRESULT NumericFromText(const ValueOps& ops, BSTR text, VARIANT& result, ValueSite& site)
{
    const TextConventions conventions = site.Conventions();
    if (IsHexText(text)) {
        uint32_t digits = 0;
        ParseTrailingHex(text, &digits);
        VARIANT bits;
        VariantInit(&bits);
        bits.vt = VT_UI4;
        bits.ulVal = digits;
        return ChangeType(bits, ops.type, conventions.locale, result);
    }
    std::string ansi;
    HRESULT hr = ToCodePage(TextOf(text), conventions.codePage, ansi);
    if (SUCCEEDED(hr))
        ParseNumericText(ops.type, ansi, result);
    return hr;
}

HRESULT NumericToText(const ValueOps& ops, const VARIANT& value, BSTR& text, ValueSite& site)
{
    CVariant typed;
    HRESULT hr = ChangeType(value, ops.type, site.Conventions().locale, typed.Get());
    if (FAILED(hr))
        return hr;
    const std::string digits = FormatNumericText(typed.Get());
    // The digits, sign, point and exponent are ASCII: widening is exact.
    return AllocText(std::wstring(digits.begin(), digits.end()), text);
}

// Replaces value by the limit text's value when value lies beyond it; a limit
// is read like any text of the type, but never as hexadecimal.
HRESULT ApplyLimit(const std::wstring& limitText, bool isMinimum, UINT codePage, VARIANT& value)
{
    std::string ansi;
    HRESULT hr = ToCodePage(limitText, codePage, ansi);
    if (FAILED(hr))
        return hr;
    VARIANT limit;
    ParseNumericText(value.vt, ansi, limit);
    const bool beyond = isMinimum ? NumericLess(value, limit) : NumericLess(limit, value);
    if (beyond)
        value = limit; // plain numbers: nothing to release
    return S_OK;
}

HRESULT NumericCoerce(const ValueOps& ops, const VARIANT& source, VARIANT& result, ValueSite& site)
{
    CVariant converted;
    HRESULT hr = CoerceByCommonRule(ops, source, converted.Get(), site);
    if (FAILED(hr))
        return hr;
    const ValueLimits limits = site.Limits();
    const UINT codePage = site.Conventions().codePage;
    HRESULT limited = S_OK;
    if ((limits.propFlags & kPropFlagUseMin) && limits.minValue)
        limited = ApplyLimit(*limits.minValue, true, codePage, converted.Get());
    if (SUCCEEDED(limited) && (limits.propFlags & kPropFlagUseMax) && limits.maxValue)
        limited = ApplyLimit(*limits.maxValue, false, codePage, converted.Get());
    if (FAILED(limited))
        return limited;
    converted.MoveTo(result);
    return hr;
}

constexpr ValueOps MakeNumericOps(VARTYPE type)
{
    return {type, RecordKind::Variant, NumericCoerce, NumericFromText, NumericToText};
}

constexpr ValueOps kFloat = MakeNumericOps(VT_R4);
constexpr ValueOps kDouble = MakeNumericOps(VT_R8);
constexpr ValueOps kChar = MakeNumericOps(VT_I1);
constexpr ValueOps kByte = MakeNumericOps(VT_UI1);
constexpr ValueOps kShort = MakeNumericOps(VT_I2);
constexpr ValueOps kWord = MakeNumericOps(VT_UI2);
constexpr ValueOps kLong = MakeNumericOps(VT_I4);
constexpr ValueOps kDword = MakeNumericOps(VT_UI4);
constexpr ValueOps kInt = MakeNumericOps(VT_INT);
constexpr ValueOps kUint = MakeNumericOps(VT_UINT);

} // namespace

const ValueOps& NumericOps(VARTYPE type) noexcept
{
    switch (type) {
    case VT_R8:
        return kDouble;
    case VT_I1:
        return kChar;
    case VT_UI1:
        return kByte;
    case VT_I2:
        return kShort;
    case VT_UI2:
        return kWord;
    case VT_I4:
        return kLong;
    case VT_UI4:
        return kDword;
    case VT_INT:
        return kInt;
    case VT_UINT:
        return kUint;
    default:
        return kFloat;
    }
}

} // namespace kinovane::datatypes
