// Invoke, Unknown and Collection: kinds whose values have no text and that
// ignore what they are given, each in its own way.
#include "ValueOps.h"

#include "com/BestEffort.h"
#include "com/HeldReference.h"
#include "com/ComPtr.h"

namespace kinovane::datatypes {

namespace {

HRESULT SetFalse(VARIANT& result)
{
    VariantInit(&result);
    result.vt = VT_BOOL;
    result.boolVal = VARIANT_FALSE;
    return S_OK;
}

HRESULT SetUnknown(IUnknown* held, VARIANT& result)
{
    VariantInit(&result);
    result.vt = VT_UNKNOWN;
    result.punkVal = held;
    return S_OK;
}

HRESULT NoText(const ValueOps&, const VARIANT&, BSTR& text, ValueSite&)
{
    text = nullptr;
    return S_OK;
}

HRESULT NullUnknownFromText(const ValueOps&, BSTR, VARIANT& result, ValueSite&)
{
    return SetUnknown(nullptr, result);
}

// An Invoke property always holds false: setting it only raises the change
// event that carries the action.
HRESULT InvokeCoerce(const ValueOps&, const VARIANT&, VARIANT& result, ValueSite&)
{
    return SetFalse(result);
}

HRESULT InvokeFromText(const ValueOps&, BSTR, VARIANT& result, ValueSite&)
{
    return SetFalse(result);
}

HRESULT UnknownCoerce(const ValueOps&, const VARIANT& source, VARIANT& result, ValueSite&)
{
    IUnknown* held = source.vt == VT_UNKNOWN ? source.punkVal : nullptr;
    NewReference(held);
    return SetUnknown(held, result);
}

HRESULT CollectionCoerce(const ValueOps&, const VARIANT& source, VARIANT& result, ValueSite&)
{
    ComPtr<IEnumUserObjects> enumerator;
    if (source.vt == VT_UNKNOWN && source.punkVal)
        BestEffort(source.punkVal->QueryInterface(__uuidof(IEnumUserObjects), enumerator.put_void()));
    return SetUnknown(enumerator.Detach(), result);
}

constexpr ValueOps kInvoke{VT_BOOL, RecordKind::Variant, InvokeCoerce, InvokeFromText, NoText};
constexpr ValueOps kUnknown{VT_UNKNOWN, RecordKind::None, UnknownCoerce, NullUnknownFromText, NoText};
constexpr ValueOps kCollection{VT_UNKNOWN, RecordKind::None, CollectionCoerce, NullUnknownFromText, NoText};

} // namespace

const ValueOps& InvokeOps() noexcept
{
    return kInvoke;
}

const ValueOps& UnknownOps() noexcept
{
    return kUnknown;
}

const ValueOps& CollectionOps() noexcept
{
    return kCollection;
}

} // namespace kinovane::datatypes
