/*
 * Keeps an ordered list of VARIANTs behind a COM collection interface. Place copies an item in,
 * and because the vector holds bare VARIANTs without a destructor, code that removes one must
 * clear it first, as Remove and ClearAll do. Insert and Find act only on items of itemType_, while
 * Add takes any type. Remove and FindObjectByValue build on the searches. LoadState reads the
 * version, count and value records in the order SaveState writes them.
 */
#include "Collection.h"

#include "Records.h"
#include "StreamRead.h"
#include "StreamWrite.h"
#include "VariantsEqual.h"
#include "com/EnumSnapshot.h"
#include "com/TypeInfo.h"

#include <algorithm>

namespace kinovane::properties {
namespace {

struct VariantItemTraits {
    static HRESULT Copy(const VARIANT& from, VARIANT* to) noexcept
    {
        // VariantCopy frees what its target holds before copying, so the raw slot has to be a
        // valid empty VARIANT first.
        VariantInit(to);
        return VariantCopy(to, const_cast<VARIANT*>(&from));
    }
    static void Free(VARIANT& item) noexcept { VariantClear(&item); }
};

using CVariantEnumerator = CEnumSnapshot<IEnumVARIANT, VARIANT, VariantItemTraits>;

} // namespace

HRESULT CreateVariantEnumerator(const VARIANT* items, std::size_t count, IUnknown* owner, IEnumVARIANT** out) noexcept
{
    return CVariantEnumerator::Create(items, count, owner, out);
}

namespace {

bool IsIndexType(VARTYPE type) noexcept
{
    return type == VT_I2 || type == VT_I4 || type == VT_UI2 || type == VT_UI4;
}

void ClearAll(std::vector<VARIANT>& items) noexcept
{
    for (VARIANT& item : items)
        VariantClear(&item);
    items.clear();
}

} // namespace

HRESULT CCollection::Create(IQdCollection** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = new (std::nothrow) CCollection();
    return *out ? S_OK : E_OUTOFMEMORY;
}

CCollection::~CCollection()
{
    ClearAll(items_);
}

// A copy of the item before `at`; the list grows by the larger of half its
// capacity and 10 entries.
HRESULT CCollection::Place(std::vector<VARIANT>::iterator at, const VARIANT& item)
{
    // Starting from no capacity, the list asks for room for 10, 20, 30 and then 45 items.
    // Reserving moves the items and invalidates the iterator, so the position is carried over as
    // an offset. With the room made first, the insert below needs no memory and cannot lose the
    // copy by throwing.
    if (items_.size() == items_.capacity()) {
        const std::size_t offset = std::size_t(at - items_.begin());
        items_.reserve(items_.capacity() + std::max<std::size_t>(items_.capacity() / 2, 10));
        at = items_.begin() + std::ptrdiff_t(offset);
    }
    VARIANT copy;
    VariantInit(&copy);
    if (HRESULT hr = VariantCopy(&copy, const_cast<VARIANT*>(&item)); FAILED(hr))
        return hr;
    // The vector takes over the copy bit by bit, strings and references included, so it is not
    // cleared here.
    items_.insert(at, copy);
    return S_OK;
}

STDMETHODIMP CCollection::Add(VARIANT* item) noexcept
{
    if (!item)
        return E_POINTER;
    // Growing the vector can throw, and no exception may leave a noexcept COM method.
    return ComBoundary([&]() -> HRESULT { return Place(items_.end(), *item); });
}

STDMETHODIMP CCollection::Remove(VARIANT item) noexcept
{
    LONG index = -1;
    // An integer is taken as a position, anything else as a value to look for: a VT_I2 of 3
    // removes the fourth item, while the string "3" removes the first item equal to it. A VT_UI4
    // too large for a LONG fails to convert, leaves index at -1 and removes nothing.
    if (IsIndexType(V_VT(&item))) {
        VARIANT number;
        VariantInit(&number);
        if (SUCCEEDED(VariantChangeType(&number, &item, 0, VT_I4)))
            index = V_I4(&number);
    } else {
        Find(&item, &index);
    }
    if (index < 0 || std::size_t(index) >= items_.size())
        return S_OK;
    VariantClear(&items_[index]);
    items_.erase(items_.begin() + index);
    return S_OK;
}

STDMETHODIMP CCollection::Item(LONG index, VARIANT* item) noexcept
{
    if (!item)
        return E_POINTER;
    if (index < 0 || std::size_t(index) >= items_.size())
        return S_OK;
    // Frees what the caller's VARIANT held, so it must come in initialised. With an index out of
    // range it is not touched.
    VariantClear(item);
    return VariantCopy(item, &items_[index]);
}

STDMETHODIMP CCollection::get__NewEnum(IUnknown** enumerator) noexcept
{
    if (!enumerator)
        return E_POINTER;
    *enumerator = nullptr;
    if (items_.empty())
        return S_OK;
    IEnumVARIANT* made = nullptr;
    const HRESULT hr = CVariantEnumerator::Create(items_.data(), items_.size(), Identity(), &made);
    *enumerator = made;
    return hr;
}

STDMETHODIMP CCollection::get_Count(LONG* count) noexcept
{
    if (!count)
        return E_POINTER;
    *count = LONG(items_.size());
    return S_OK;
}

STDMETHODIMP CCollection::Insert(LONG index, VARIANT* item) noexcept
{
    if (!item)
        return E_POINTER;
    if (V_VT(item) != itemType_)
        return S_OK;
    return ComBoundary([&]() -> HRESULT {
        // An index outside the list appends: with three items, both 3 and -1 put the new one last.
        const bool inside = index >= 0 && std::size_t(index) < items_.size();
        return Place(inside ? items_.begin() + index : items_.end(), *item);
    });
}

STDMETHODIMP CCollection::RemoveAll() noexcept
{
    ClearAll(items_);
    return S_OK;
}

STDMETHODIMP CCollection::Find(VARIANT* item, LONG* index) noexcept
{
    if (!item || !index)
        return E_POINTER;
    *index = -1;
    // A value of another type is not converted; it counts as not found, with index -1 and S_OK.
    // Among equal items the first one wins.
    if (V_VT(item) != itemType_)
        return S_OK;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (VariantsEqual(items_[i], *item)) {
            *index = LONG(i);
            break;
        }
    }
    return S_OK;
}

STDMETHODIMP CCollection::FindByValue(BSTR property, VARIANT* value, LONG* index) noexcept
{
    if (!index || !value)
        return E_POINTER;
    *index = -1;
    if (itemType_ != VT_DISPATCH)
        return E_NOTIMPL;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const VARIANT& item = items_[i];
        if (V_VT(&item) != VT_DISPATCH || !V_DISPATCH(&item))
            continue;
        VARIANT read;
        VariantInit(&read);
        // An object that lacks the property, or fails to return it, is no match and does not end
        // the search.
        const bool match =
            SUCCEEDED(GetPropertyByDispatch(V_DISPATCH(&item), property, &read)) && VariantsEqual(read, *value);
        VariantClear(&read);
        if (match) {
            *index = LONG(i);
            break;
        }
    }
    return S_OK;
}

STDMETHODIMP CCollection::FindObjectByValue(BSTR property, VARIANT* value, IDispatch** found) noexcept
{
    if (!found)
        return E_POINTER;
    LONG index = -1;
    if (HRESULT hr = FindByValue(property, value, &index); FAILED(hr))
        return hr;
    if (index < 0)
        return S_OK;
    // FindByValue only reports items that are VT_DISPATCH with a non-null pointer, so the object
    // can be used unchecked. QueryInterface adds the reference the caller must release.
    IUnknown* object = V_UNKNOWN(&items_[index]);
    return object->QueryInterface(__uuidof(IDispatch), reinterpret_cast<void**>(found));
}

HRESULT CCollection::LoadState(IStream* stream)
{
    if (HRESULT hr = ReadVersion(stream); FAILED(hr))
        return hr;
    DWORD count = 0;
    if (HRESULT hr = ReadExact(stream, &count, sizeof count); FAILED(hr))
        return hr;
    // The items are read aside and replace the old ones only when every
    // record was read.
    std::vector<VARIANT> loaded;
    for (DWORD i = 0; i < count; ++i) {
        VARIANT item;
        VariantInit(&item);
        if (HRESULT hr = ReadValueRecord(&item, stream); FAILED(hr)) {
            ClearAll(loaded);
            return hr;
        }
        // If push_back throws, the item is not yet in the list, so it is cleared apart from the
        // ones already loaded.
        try {
            loaded.push_back(item);
        } catch (...) {
            VariantClear(&item);
            ClearAll(loaded);
            throw;
        }
    }
    ClearAll(items_);
    // The swap hands the loaded VARIANTs over without copying them and leaves loaded empty, so
    // nothing is freed twice.
    items_.swap(loaded);
    return S_OK;
}

HRESULT CCollection::SaveState(IStream* stream, BOOL)
{
    if (HRESULT hr = WriteVersion(stream); FAILED(hr))
        return hr;
    if (HRESULT hr = WriteValue(stream, DWORD(items_.size())); FAILED(hr))
        return hr;
    for (const VARIANT& item : items_)
        if (HRESULT hr = WriteValueRecord(&item, stream); FAILED(hr))
            return hr;
    return S_OK;
}

} // namespace kinovane::properties
