/*
 * Builds VARIANT and BSTR results and compares texts. Each result is made in a local and handed
 * over only when nothing more can fail, so an error leaves the caller's output as it was.
 * SetTextResult and SetDispatchResult overwrite the output without clearing it, so it must not own
 * anything beforehand.
 */
#include "VariantHelpers.h"

#include <windows.h>

namespace kinovane::datatypes {

HRESULT ChangeType(const VARIANT& source, VARTYPE type, LCID locale, VARIANT& result) noexcept
{
    CVariant converted;
    // The system call takes a non-const source but does not change it.
    HRESULT hr = VariantChangeTypeEx(&converted.Get(), const_cast<VARIANT*>(&source), locale, 0, type);
    if (SUCCEEDED(hr))
        converted.MoveTo(result);
    return hr;
}

HRESULT ChangeTypeToText(const VARIANT& value, LCID locale, BSTR& text) noexcept
{
    VARIANT converted;
    HRESULT hr = ChangeType(value, VT_BSTR, locale, converted);
    if (SUCCEEDED(hr))
        text = converted.bstrVal; // the caller owns it now
    return hr;
}

HRESULT AllocText(std::wstring_view text, BSTR& result) noexcept
{
    // An empty text gives an allocated BSTR of length 0, so null here means only that memory ran
    // out.
    BSTR copy = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!copy)
        return E_OUTOFMEMORY;
    result = copy;
    return S_OK;
}

HRESULT SetTextResult(std::wstring_view text, VARIANT& result) noexcept
{
    BSTR copy = nullptr;
    HRESULT hr = AllocText(text, copy);
    if (FAILED(hr))
        return hr;
    VariantInit(&result);
    result.vt = VT_BSTR;
    result.bstrVal = copy;
    return S_OK;
}

HRESULT SetDispatchResult(IUnknown* object, VARIANT& result) noexcept
{
    IDispatch* dispatch = nullptr;
    if (object) {
        // The query adds a reference, which passes to result; the caller releases it by clearing
        // the VARIANT.
        HRESULT hr = object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
        if (FAILED(hr))
            return hr;
    }
    VariantInit(&result);
    result.vt = VT_DISPATCH;
    result.pdispVal = dispatch;
    return S_OK;
}

bool TextsEqualIgnoringCase(std::wstring_view a, std::wstring_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    // Empty views may have null data, which the system call rejects.
    if (a.empty())
        return true;
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

} // namespace kinovane::datatypes
