// Color: 32-bit values written as eight hexadecimal digits.
#include "HexText.h"
#include "ValueOps.h"
#include "VariantHelpers.h"

#include <cstdio>

namespace kinovane::datatypes {

namespace {

// Every text is hexadecimal, with or without "0x" or "#": "255" is 0x255.
HRESULT ColorFromText(const ValueOps&, BSTR text, VARIANT& result, ValueSite&)
{
    uint32_t digits = 0;
    ParseTrailingHex(text, &digits);
    VariantInit(&result);
    result.vt = VT_UI4;
    result.ulVal = digits;
    return S_OK;
}

HRESULT ColorToText(const ValueOps&, const VARIANT& value, BSTR& text, ValueSite& site)
{
    CVariant typed;
    HRESULT hr = ChangeType(value, VT_UI4, site.Conventions().locale, typed.Get());
    if (FAILED(hr))
        return hr;
    wchar_t digits[9];
    std::swprintf(digits, 9, L"%08X", static_cast<unsigned>(typed.Get().ulVal));
    return AllocText(digits, text);
}

constexpr ValueOps kColor{VT_UI4, RecordKind::Variant, CoerceByCommonRule, ColorFromText, ColorToText};

} // namespace

const ValueOps& ColorOps() noexcept
{
    return kColor;
}

} // namespace kinovane::datatypes
