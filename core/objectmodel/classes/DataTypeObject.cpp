/*
 * Converts, formats, parses and streams property values for one data type. Each public method
 * checks its pointers where it takes any, turns the stored class ID into a conversion kind and
 * passes the work to the shared value functions. Those functions know nothing of the tree; they
 * ask a small site object, built on the stack for a single call, for limits, enumeration entries
 * and object lookups. Calls made for a property pass its holder and the property to the site,
 * whereas the stream calls pass null for both, so a record is read or written without limits or
 * enumeration.
 */
#include "classes/DataTypeObject.h"

#include "com/BestEffort.h"
#include "com/HeldReference.h"
#include "com/ComPtr.h"
#include "classes/BuiltinClassIDs.h"
#include "DataTypeValues.h"
#include "tree/Locks.h"
#include "classes/UserClassRoot.h"

namespace kinovane {

namespace {

// What a conversion needs from the tree: the property's limits and
// enumeration, the data type's own captions and the lookups of objects.
class CTreeValueSite final : public ValueSite {
public:
    // The holder and the property are borrowed without a reference and may be null, so a site must
    // not outlive the call it was built for.
    CTreeValueSite(CDataTypeObject& dataType, IUserObject* holder, IUserProperty* property) noexcept
        : dataType_(dataType), holder_(holder), property_(property)
    {
    }

    bool HasProperty() override { return property_ != nullptr; }

    // Without a property the limits stay at their defaults. With only the minimum flag set, the
    // maximum text is not even read.
    ValueLimits Limits() override
    {
        ValueLimits limits;
        if (!property_)
            return limits;
        BestEffort(property_->get_PropFlags(&limits.propFlags));
        // The limit texts count only where the flags turn them on.
        if (limits.propFlags & kPropFlagUseMin)
            limits.minValue = Text(&IUserProperty::get_MinValue);
        if (limits.propFlags & kPropFlagUseMax)
            limits.maxValue = Text(&IUserProperty::get_MaxValue);
        return limits;
    }

    HRESULT EnumEntries(std::vector<EnumEntry>& entries) override
    {
        if (!property_)
            return E_INVALIDARG;
        ComPtr<IUserObject> list;
        if (FAILED(property_->get_EnumValues(list.put())) || !list)
            return E_FAIL;
        // The walk follows raw sibling pointers, so the tree stays locked from resolving the list
        // to the last entry.
        CTreeLockGuard lock;
        CUserObject* record = dataType_.Resolve(list.Get());
        if (!record)
            return E_FAIL;
        for (CUserObject* entry = record->FirstChild(); entry; entry = entry->NextSibling()) {
            // Children of the list that are not direct instances of the enumeration value class
            // are passed over.
            if (!entry->ClassObject() || entry->ClassObject()->ID() != kClassEnumVal)
                continue;
            EnumEntry item{std::wstring(CutName(entry->Name())), std::nullopt};
            VARIANT value;
            VariantInit(&value);
            // An entry whose value is missing or not a 32-bit integer is still listed, by name
            // alone. The variant is cleared in either case.
            if (SUCCEEDED(entry->GetValueByName(const_cast<LPWSTR>(L"Value"), &value)) && V_VT(&value) == VT_I4)
                item.value = V_I4(&value);
            VariantClear(&value);
            entries.push_back(std::move(item));
        }
        return S_OK;
    }

    HRESULT DataTypeValue(const wchar_t* name, VARIANT* value) override
    {
        return dataType_.GetValueByName(const_cast<LPWSTR>(name), value);
    }

    HRESULT ObjectByPath(const wchar_t* path, IUnknown** found) override
    {
        *found = nullptr;
        // Paths start at the object that holds the property, so stream calls, which have no
        // holder, end here.
        if (!holder_)
            return E_FAIL;
        ComPtr<IUserObject> object;
        if (HRESULT hr = holder_->GetObjectByPath(path, object.put()); FAILED(hr))
            return hr;
        *found = object.Detach();
        return S_OK;
    }

    HRESULT ObjectById(DWORD id, IUnknown** found) override
    {
        *found = nullptr;
        ComPtr<IUserObject> object;
        // This lookup goes through the data type itself, so it also works when there is no holder.
        if (HRESULT hr = dataType_.GetObjectByID(id, object.put()); FAILED(hr))
            return hr;
        *found = object.Detach();
        return S_OK;
    }

    HRESULT ObjectByStreamId(DWORD id, IUnknown** found) override
    {
        *found = nullptr;
        CUserObject* object = nullptr;
        if (HRESULT hr = dataType_.ResolveObjectID(id, &object); FAILED(hr))
            return hr;
        *found = object->AsUserObject();
        // The record came back as a raw pointer, so a reference for the caller is taken here; the
        // two lookups above hand over theirs with Detach.
        NewReference((*found));
        return S_OK;
    }

private:
    // The getter is passed as a member pointer so that both limits share one routine. A failed
    // call, a null string and an empty string all give no limit.
    std::optional<std::wstring> Text(HRESULT (STDMETHODCALLTYPE IUserProperty::*get)(BSTR*))
    {
        BSTR text = nullptr;
        if (FAILED((property_->*get)(&text)) || !text)
            return std::nullopt;
        // An empty limit is no limit.
        std::optional<std::wstring> result;
        if (SysStringLen(text) > 0)
            result.emplace(text, SysStringLen(text));
        SysFreeString(text);
        return result;
    }

    CDataTypeObject& dataType_;
    IUserObject* holder_;
    IUserProperty* property_;
};

// A class ID without a conversion of its own becomes the Unknown kind, so the callers need no
// error path here.
DataTypeKind KindOf(DWORD classID) noexcept
{
    return DataTypeKindFromClassId(classID).value_or(DataTypeKind::Unknown);
}

} // namespace

STDMETHODIMP CDataTypeObject::CoerceValue(IUserObject* pobj, IUserProperty* pprop, VARIANT* psrc,
                                          VARIANT* pdest) noexcept
{
    if (!psrc || !pdest)
        return E_INVALIDARG;
    // The destination is initialized, not cleared: it must not own anything yet, and it must not
    // be the source variant, whose value would be lost before it is read.
    VariantInit(pdest);
    CTreeValueSite site(*this, pobj, pprop);
    // The namespace is spelled out because the method of the same name would otherwise hide the
    // free function.
    return kinovane::CoerceValue(KindOf(kind_), *psrc, *pdest, site);
}

STDMETHODIMP CDataTypeObject::StringToValue(IUserObject* pobj, IUserProperty* pprop, BSTR text, VARIANT* pVal) noexcept
{
    if (!pVal)
        return E_INVALIDARG;
    VariantInit(pVal);
    CTreeValueSite site(*this, pobj, pprop);
    return TextToValue(KindOf(kind_), text, *pVal, site);
}

STDMETHODIMP CDataTypeObject::ValueToString(IUserObject* pobj, IUserProperty* pprop, VARIANT* pVal,
                                            BSTR* pbstr) noexcept
{
    if (!pVal || !pbstr)
        return E_INVALIDARG;
    *pbstr = nullptr;
    // The value is only an input here, so unlike in the parsing and loading methods it is not
    // initialized.
    CTreeValueSite site(*this, pobj, pprop);
    return ValueToText(KindOf(kind_), *pVal, *pbstr, site);
}

STDMETHODIMP CDataTypeObject::LoadValue(IStream* pstm, VARIANT* pVal) noexcept
{
    if (!pstm || !pVal)
        return E_INVALIDARG;
    VariantInit(pVal);
    // Loading knows neither holder nor property, so lookups by path and enumeration entries fail
    // for it, while lookups by ID still work.
    CTreeValueSite site(*this, nullptr, nullptr);
    return kinovane::ReadValueRecord(KindOf(kind_), pstm, *pVal, site);
}

STDMETHODIMP CDataTypeObject::SaveValue(IStream* pstm, VARIANT* pVal) noexcept
{
    if (!pstm || !pVal)
        return E_INVALIDARG;
    CTreeValueSite site(*this, nullptr, nullptr);
    return WriteValueRecord(KindOf(kind_), pstm, *pVal, site);
}

HRESULT CDataTypeObject::ReadValueRecord(CByteCursor& cursor, VARIANT& value) noexcept
{
    VariantInit(&value);
    CTreeValueSite site(*this, nullptr, nullptr);
    return kinovane::ReadValueRecord(KindOf(kind_), cursor, value, site);
}

// No site is needed, because the answer depends on the kind, the value and the flags alone.
bool CDataTypeObject::CoercesToItself(const VARIANT& value, DWORD propFlags) const noexcept
{
    return kinovane::CoercesToItself(KindOf(kind_), value, propFlags);
}

HRESULT CDataTypeObject::AppendValueRecord(const VARIANT& value, std::vector<uint8_t>& out) noexcept
{
    CTreeValueSite site(*this, nullptr, nullptr);
    return kinovane::AppendValueRecord(KindOf(kind_), value, site, out);
}

} // namespace kinovane
