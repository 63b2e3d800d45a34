/*
 * Turns a table of names and 16-bit values into a property browser's answers: the current value's
 * name, the list to choose from and the value chosen. Cookies are table positions, so ChoiceValue
 * must get the same table, in the same order, as the ChoiceStrings call that handed them out.
 */
#include "PropertyChoices.h"

#include <cstring>
#include <cwchar>

namespace kinovane {

HRESULT ChoiceDisplayString(PropertyChoices choices, short current, BSTR* text) noexcept
{
    if (!text)
        return E_POINTER;
    *text = nullptr;
    for (const PropertyChoice& choice : choices) {
        if (choice.value == current) {
            *text = SysAllocString(choice.name);
            return *text ? S_OK : E_OUTOFMEMORY;
        }
    }
    return E_INVALIDARG;
}

HRESULT ChoiceStrings(PropertyChoices choices, CALPOLESTR* strings, CADWORD* cookies) noexcept
{
    if (!strings || !cookies)
        return E_POINTER;
    // Emptied before any allocation, so that a failure below leaves the caller nothing to free.
    strings->cElems = cookies->cElems = 0;
    strings->pElems = nullptr;
    cookies->pElems = nullptr;
    const size_t count = choices.size();
    auto* names = static_cast<LPOLESTR*>(CoTaskMemAlloc(sizeof(LPOLESTR) * count));
    auto* positions = static_cast<DWORD*>(CoTaskMemAlloc(sizeof(DWORD) * count));
    if (!names || !positions) {
        CoTaskMemFree(names);
        CoTaskMemFree(positions);
        return E_OUTOFMEMORY;
    }
    for (size_t i = 0; i < count; ++i) {
        const size_t bytes = (wcslen(choices[i].name) + 1) * sizeof(wchar_t);
        names[i] = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (!names[i]) {
            // Only names 0 to i-1 exist at this point; later slots of the array are uninitialized
            // and must not be freed.
            for (size_t j = 0; j < i; ++j)
                CoTaskMemFree(names[j]);
            CoTaskMemFree(names);
            CoTaskMemFree(positions);
            return E_OUTOFMEMORY;
        }
        memcpy(names[i], choices[i].name, bytes);
        // In kEdgeStyleChoices "Raised" is at position 2, so its cookie is 2 and ChoiceValue turns
        // that into 5.
        positions[i] = static_cast<DWORD>(i);
    }
    strings->cElems = cookies->cElems = static_cast<ULONG>(count);
    strings->pElems = names;
    cookies->pElems = positions;
    return S_OK;
}

HRESULT ChoiceValue(PropertyChoices choices, DWORD cookie, VARIANT* value) noexcept
{
    if (!value)
        return E_POINTER;
    VariantInit(value);
    if (cookie >= choices.size())
        return E_INVALIDARG;
    V_VT(value) = VT_I2;
    V_I2(value) = choices[cookie].value;
    return S_OK;
}

} // namespace kinovane
