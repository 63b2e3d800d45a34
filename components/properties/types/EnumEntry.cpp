/*
 * Holds one enumeration entry: a name, a value and a picture that COM clients can read and
 * replace. Create fills a new entry and hands it out only when complete. CopyValueOrError also
 * serves the control values of the drop-down editor.
 */
#include "EnumEntry.h"

namespace kinovane::properties {

// The value must not be the target itself, since the target is cleared before the copy. The
// function returns nothing, so a caller learns of a failure only from the VT_ERROR type.
void CopyValueOrError(VARIANT& target, const VARIANT& value) noexcept
{
    VariantClear(&target);
    if (HRESULT hr = VariantCopy(&target, const_cast<VARIANT*>(&value)); FAILED(hr)) {
        V_VT(&target) = VT_ERROR;
        V_ERROR(&target) = hr;
    }
}

HRESULT CEnumEntry::Create(BSTR name, const VARIANT* value, IPictureDisp* picture, IQdEnum** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    auto* made = new (std::nothrow) CEnumEntry();
    if (!made)
        return E_OUTOFMEMORY;
    ComPtr<IQdEnum> entry;
    entry.Attach(made);
    if (HRESULT hr = AssignBstr(made->name_, name); FAILED(hr))
        return hr;
    if (value)
        CopyValueOrError(made->value_.Get(), *value);
    made->picture_ = ComPtr<IPictureDisp>(picture);
    *out = entry.Detach();
    return S_OK;
}

STDMETHODIMP CEnumEntry::get_Name(BSTR* name) noexcept
{
    return CopyBstrOut(name_.Get(), name);
}
STDMETHODIMP CEnumEntry::put_Name(BSTR name) noexcept
{
    return AssignBstr(name_, name);
}

STDMETHODIMP CEnumEntry::get_Value(VARIANT* value) noexcept
{
    return CopyVariantOut(value_.Get(), value);
}
STDMETHODIMP CEnumEntry::put_Value(VARIANT value) noexcept
{
    return AssignVariant(value_, value);
}

STDMETHODIMP CEnumEntry::get_Picture(IPictureDisp** picture) noexcept
{
    if (!picture)
        return E_POINTER;
    *picture = picture_.CopyOut();
    return S_OK;
}

STDMETHODIMP CEnumEntry::putref_Picture(IPictureDisp* picture) noexcept
{
    picture_ = ComPtr<IPictureDisp>(picture);
    return S_OK;
}

STDMETHODIMP CEnumEntry::get_Height(LONG* height) noexcept
{
    if (!height)
        return E_POINTER;
    *height = -1;
    return S_OK;
}

// Any height is accepted and dropped, so setting 20 succeeds and get_Height still answers -1.
STDMETHODIMP CEnumEntry::put_Height(LONG) noexcept
{
    return S_OK;
}

} // namespace kinovane::properties
