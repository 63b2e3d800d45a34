// Bool: values read and written through the data type's own captions.
#include "ValueOps.h"
#include "VariantHelpers.h"

namespace kinovane::datatypes {

namespace {

// Only the false caption (or "False") reads as false: every other text,
// "0" and the empty text included, is true.
HRESULT BoolFromText(const ValueOps&, BSTR text, VARIANT& result, ValueSite& site)
{
    const std::wstring_view typed = TextOf(text);
    bool isFalse = TextsEqualIgnoringCase(typed, L"False");
    if (!isFalse) {
        CVariant caption;
        if (SUCCEEDED(site.DataTypeValue(L"FalseCaption", &caption.Get())) && caption.Get().vt == VT_BSTR &&
            caption.Get().bstrVal)
            isFalse = TextsEqualIgnoringCase(typed, TextOf(caption.Get().bstrVal));
    }
    VariantInit(&result);
    result.vt = VT_BOOL;
    result.boolVal = isFalse ? VARIANT_FALSE : VARIANT_TRUE;
    return S_OK;
}

HRESULT BoolToText(const ValueOps&, const VARIANT& value, BSTR& text, ValueSite& site)
{
    CVariant typed;
    HRESULT hr = ChangeType(value, VT_BOOL, site.Conventions().locale, typed.Get());
    if (FAILED(hr))
        return hr;
    CVariant caption;
    const wchar_t* name = typed.Get().boolVal ? L"TrueCaption" : L"FalseCaption";
    if (FAILED(site.DataTypeValue(name, &caption.Get())) || caption.Get().vt != VT_BSTR)
        return E_FAIL;
    if (!caption.Get().bstrVal) {
        text = nullptr;
        return S_OK;
    }
    return AllocText(TextOf(caption.Get().bstrVal), text);
}

constexpr ValueOps kBool{VT_BOOL, RecordKind::Variant, CoerceByCommonRule, BoolFromText, BoolToText};

} // namespace

const ValueOps& BoolOps() noexcept
{
    return kBool;
}

} // namespace kinovane::datatypes
