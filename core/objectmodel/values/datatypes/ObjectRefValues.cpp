// ObjectRef: references to objects of a tree, written as their paths.
#include "TextConversion.h"
#include "NumericText.h"
#include "ValueOps.h"
#include "VariantHelpers.h"
#include "com/ComPtr.h"

namespace kinovane::datatypes {

namespace {

// A text starting with a digit is an object ID of the data type's root, any
// other text a path from the object that holds the value.
HRESULT FindReferenced(BSTR text, ValueSite& site, IUnknown** found)
{
    const std::wstring_view typed = TextOf(text);
    if (typed[0] < L'0' || typed[0] > L'9')
        return site.ObjectByPath(text, found);
    std::string digits;
    HRESULT hr = ToCodePage(typed, site.Conventions().codePage, digits);
    if (FAILED(hr))
        return hr;
    return site.ObjectById(ReadDecimalModulo(digits), found);
}

HRESULT ObjectRefFromText(const ValueOps&, BSTR text, VARIANT& result, ValueSite& site)
{
    if (TextOf(text).empty())
        return SetDispatchResult(nullptr, result);
    ComPtr<IUnknown> found;
    HRESULT hr = FindReferenced(text, site, found.put());
    if (FAILED(hr))
        return hr;
    return found ? SetDispatchResult(found.Get(), result) : E_FAIL;
}

// Only an object of a tree has a text: its absolute path.
HRESULT ObjectRefToText(const ValueOps&, const VARIANT& value, BSTR& text, ValueSite& site)
{
    if ((value.vt != VT_DISPATCH && value.vt != VT_UNKNOWN) || !value.punkVal)
        return E_FAIL;
    CBstr path;
    if (FAILED(site.PathOf(value.punkVal, path.put())))
        return E_FAIL;
    text = path.Detach();
    return S_OK;
}

constexpr ValueOps kObjectRef{VT_DISPATCH, RecordKind::ObjectRef, CoerceByCommonRule, ObjectRefFromText,
                              ObjectRefToText};

} // namespace

const ValueOps& ObjectRefOps() noexcept
{
    return kObjectRef;
}

} // namespace kinovane::datatypes
