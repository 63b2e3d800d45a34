// Text, File, Static, CLSID and ObjectPath: values held as text.
#include "ValueOps.h"
#include "VariantHelpers.h"

namespace kinovane::datatypes {

namespace {

// A null text yields an empty text value, not a null one.
HRESULT TextFromText(const ValueOps&, BSTR text, VARIANT& result, ValueSite&)
{
    return SetTextResult(TextOf(text), result);
}

HRESULT TextToText(const ValueOps&, const VARIANT& value, BSTR& text, ValueSite& site)
{
    // A text is copied as it stands, so the locale affects only other types, and the caller gets a
    // BSTR of its own.
    if (value.vt == VT_BSTR)
        return AllocText(TextOf(value.bstrVal), text);
    return ChangeTypeToText(value, site.Conventions().locale, text);
}

constexpr ValueOps kText{VT_BSTR, RecordKind::Text, CoerceByCommonRule, TextFromText, TextToText};

} // namespace

const ValueOps& TextOps() noexcept
{
    return kText;
}

} // namespace kinovane::datatypes
