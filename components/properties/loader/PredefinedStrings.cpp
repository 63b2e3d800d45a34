/*
 * Asks a source object for the predefined strings of one member and pairs each with its value to
 * form enumeration entries. ReadPredefinedStrings first updates the property, then fetches the
 * strings, and calls BuildEntries only when the caller wants a collection and there is something
 * to put in it. The arrays from the source belong to this code and are freed on every way out.
 */
#include "PredefinedStrings.h"

#include "Collection.h"
#include "EnumEntry.h"
#include "OleValues.h"
#include "Property.h"
#include "com/ComPtr.h"

#include <ocidl.h>

#include <cwchar>

namespace kinovane::properties {
namespace {

// Frees the counted arrays that GetPredefinedStrings hands out.
struct PredefinedArrays {
    // Both start zeroed, so the destructor has nothing to free when the source fills neither.
    CALPOLESTR strings{};
    CADWORD cookies{};
    ~PredefinedArrays()
    {
        for (ULONG i = 0; i < strings.cElems; ++i)
            CoTaskMemFree(strings.pElems[i]);
        CoTaskMemFree(strings.pElems);
        CoTaskMemFree(cookies.pElems);
    }
};

HRESULT BuildEntries(IPerPropertyBrowsing* browsing, DISPID id, const PredefinedArrays& arrays,
                     IQdCollection** entries) noexcept
{
    ComPtr<IQdCollection> collection;
    if (HRESULT hr = CCollection::Create(collection.put()); FAILED(hr))
        return hr;
    for (ULONG i = 0; i < arrays.strings.cElems; ++i) {
        CVariant value;
        // A source may return fewer cookies than strings; the strings left over use cookie 0
        // instead of reading past the array.
        const DWORD cookie = i < arrays.cookies.cElems ? arrays.cookies.pElems[i] : 0;
        browsing->GetPredefinedValue(id, cookie, value.put());
        CBstr name(EntryNameOf(arrays.strings.pElems[i]));
        ComPtr<IQdEnum> entry;
        if (HRESULT hr = CEnumEntry::Create(name.Get(), &value.Get(), nullptr, entry.put()); FAILED(hr))
            return hr;
        // The variant only borrows the entry's pointer and so is never cleared; entry releases its
        // own reference at the end of each round.
        VARIANT item;
        V_VT(&item) = VT_DISPATCH;
        V_DISPATCH(&item) = entry.Get();
        if (HRESULT hr = collection->Add(&item); FAILED(hr))
            return hr;
    }
    *entries = collection.Detach();
    return S_OK;
}

} // namespace

BSTR EntryNameOf(const wchar_t* text) noexcept
{
    if (!text)
        return nullptr;
    const wchar_t* dash = wcschr(text, L'-');
    // In "0 - Left Justify" the dash is at index 2, and the loop skips it and the blank after it.
    // Text without a dash is kept whole apart from leading blanks.
    const wchar_t* start = dash ? dash : text;
    while (*start == L'-' || *start == L' ' || *start == L'\t')
        ++start;
    return SysAllocString(start);
}

HRESULT ReadPredefinedStrings(IUnknown* source, DISPID id, CProperty& property, IQdCollection** entries) noexcept
{
    if (entries)
        *entries = nullptr;
    ComPtr<IPerPropertyBrowsing> browsing;
    if (!source || FAILED(source->QueryInterface(__uuidof(IPerPropertyBrowsing), browsing.put_void())))
        return E_NOINTERFACE;
    // Set before the strings are requested, so the property keeps this mark and its page even when
    // the call below yields none.
    property.SetEntriesFromSource();
    CLSID page{};
    if (SUCCEEDED(browsing->MapPropertyToPage(id, &page))) {
        // A GUID in braces takes 38 characters and a terminator, so 40 is enough.
        wchar_t text[40];
        if (StringFromGUID2(page, text, 40))
            property.SetPropertyPage(text);
    }
    PredefinedArrays arrays;
    // S_FALSE counts as no strings too, which a FAILED test would let through.
    if (browsing->GetPredefinedStrings(id, &arrays.strings, &arrays.cookies) != S_OK)
        return E_FAIL;
    if (!entries || arrays.strings.cElems == 0)
        return S_OK;
    return BuildEntries(browsing.Get(), id, arrays, entries);
}

} // namespace kinovane::properties
