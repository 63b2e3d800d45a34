/*
 * Implements a property that keeps its value in a field and logs what is written to it. put_Value
 * first adds the described value to writes and then stores a copy, which get_Value copies out
 * again. Set, in the header, stores without logging, so a test can prepare a value and still find
 * only the writes of the code under test. The other properties answer constants, except the
 * enumerations, which come from the entries collection.
 */
#include "ValueProperty.h"

namespace kinovane::testing {

ComPtr<CValueProperty> CValueProperty::Make()
{
    ComPtr<CValueProperty> made;
    made.Attach(new CValueProperty());
    return made;
}

// Gives the numeric VARTYPE, a colon and the text: a VT_I4 of 7 gives "3:7", a true VT_BOOL
// "11:-1" and a null VT_DISPATCH "9:null". Objects are handled before the conversion because
// VariantChangeType would ask them for their default property. A value that cannot be converted,
// such as VT_NULL, leaves nothing after the colon.
std::wstring DescribeValue(const VARIANT& value)
{
    std::wstring text = std::to_wstring(V_VT(&value)) + L":";
    VARIANT converted;
    VariantInit(&converted);
    if (V_VT(&value) == VT_BOOL)
        text += std::to_wstring(V_BOOL(&value));
    else if (V_VT(&value) == VT_DISPATCH)
        text += V_DISPATCH(&value) ? L"object" : L"null";
    else if (SUCCEEDED(VariantChangeType(&converted, const_cast<VARIANT*>(&value), 0, VT_BSTR)))
        text += V_BSTR(&converted) ? V_BSTR(&converted) : L"";
    VariantClear(&converted);
    return text;
}

STDMETHODIMP CValueProperty::get_Name(BSTR* name) noexcept
{
    *name = SysAllocString(L"value");
    return S_OK;
}

STDMETHODIMP CValueProperty::get_Description(BSTR* text) noexcept
{
    *text = nullptr;
    return S_OK;
}

STDMETHODIMP CValueProperty::get_ID(LONG* id) noexcept
{
    *id = 1;
    return S_OK;
}

STDMETHODIMP CValueProperty::get_Flags(LONG* flags) noexcept
{
    *flags = 0;
    return S_OK;
}

STDMETHODIMP CValueProperty::get_TypeName(BSTR* name) noexcept
{
    *name = nullptr;
    return S_OK;
}

STDMETHODIMP CValueProperty::get_Value(VARIANT* out) noexcept
{
    if (!out)
        return E_POINTER;
    // The output counts as uninitialised, and VariantCopy clears its destination, so it must be
    // made a valid empty variant first.
    VariantInit(out);
    return VariantCopy(out, &value.Get());
}

STDMETHODIMP CValueProperty::put_Value(VARIANT in) noexcept
{
    // Logged before the copy, so the attempt is on record even if storing it fails.
    writes.push_back(DescribeValue(in));
    return VariantCopy(value.put(), &in);
}

STDMETHODIMP CValueProperty::get_Enums(IQdCollection** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = entries.CopyOut();
    return S_OK;
}

STDMETHODIMP CValueProperty::get_Picture(IPictureDisp** picture) noexcept
{
    *picture = nullptr;
    return S_OK;
}

STDMETHODIMP CValueProperty::get_Properties(IQdCollection** out) noexcept
{
    *out = nullptr;
    return S_OK;
}

STDMETHODIMP CValueProperty::get_CategoryID(LONG* id) noexcept
{
    *id = -1;
    return S_OK;
}

STDMETHODIMP CValueProperty::get_SourceObject(IUnknown** source) noexcept
{
    *source = nullptr;
    return S_OK;
}

STDMETHODIMP CValueProperty::get_PropertyPage(BSTR* page) noexcept
{
    *page = nullptr;
    return S_OK;
}

STDMETHODIMP CValueProperty::GetEnumCount(LONG* count) noexcept
{
    *count = 0;
    // Without a collection the count stays at the zero set above.
    if (entries)
        entries->get_Count(count);
    return S_OK;
}

STDMETHODIMP CValueProperty::GetEnum(LONG, IQdEnum** entry) noexcept
{
    *entry = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CValueProperty::CreateEnum(BSTR, VARIANT*, IQdEnum** entry) noexcept
{
    if (entry)
        *entry = nullptr;
    return E_NOTIMPL;
}

} // namespace kinovane::testing
