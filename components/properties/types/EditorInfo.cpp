/*
 * Implements the editor descriptions as COM objects that own their strings and save themselves to
 * a stream. Each Create returns a complete object or none. LoadState reads the records in the very
 * order SaveState writes them and replaces the old strings and values only after all of them were
 * read. A drop-down description also keeps its control values in the order they were added, finds
 * them by index, name or COM identity, and streams them after its own strings.
 */
#include "EditorInfo.h"

#include "EnumEntry.h"
#include "Records.h"
#include "StreamRead.h"
#include "StreamWrite.h"
#include "com/BestEffort.h"
#include "com/ComIdentity.h"

#include <algorithm>

namespace kinovane::properties {

// Callers store the new value first and report it afterwards, so a sink that reads the property
// back sees the new state. Running out of memory is swallowed because the change itself already
// stands. Any other exception would end the process, as the function is noexcept.
void ReportChanged(CConnectionPoint* point, DISPID id) noexcept
{
    try {
        NotifyChanged(point, id);
    } catch (const std::bad_alloc&) {
    }
}

namespace {

// Reads string records into the given owners only when every one of them
// was read.
template <std::size_t N>
HRESULT ReadStrings(IStream* stream, CBstr* (&targets)[N])
{
    // N is deduced from the caller's array, and the order of that array is the order of the
    // records in the stream.
    CBstr read[N];
    for (std::size_t i = 0; i < N; ++i)
        if (HRESULT hr = ReadStringRecord(read[i].put(), stream); FAILED(hr))
            return hr;
    for (std::size_t i = 0; i < N; ++i)
        *targets[i] = std::move(read[i]);
    return S_OK;
}

// The records carry no field names here: position alone tells one string from another, so the list
// must match the targets array of the LoadState that reads it back.
HRESULT WriteStrings(IStream* stream, std::initializer_list<BSTR> texts)
{
    for (BSTR text : texts)
        if (HRESULT hr = WriteStringRecord(text, stream); FAILED(hr))
            return hr;
    return S_OK;
}

} // namespace

// ----- control value -----

HRESULT CControlValue::Create(BSTR name, const VARIANT* value, IQdControlValue** out) noexcept
{
    *out = nullptr;
    auto* made = new (std::nothrow) CControlValue();
    if (!made)
        return E_OUTOFMEMORY;
    // From here the holder owns the object, so each early return below releases the half-made one.
    // Detach passes that same reference to the caller at the end.
    ComPtr<IQdControlValue> held;
    held.Attach(made);
    if (FAILED(AssignBstr(made->name_, name)))
        return E_OUTOFMEMORY;
    // A value that cannot be copied does not fail Create, since CopyValueOrError stores the
    // failure code in its place. A null value leaves the variant as constructed, which is how
    // CDropDownInfo::LoadState makes a blank value to load into.
    if (value)
        CopyValueOrError(made->value_.Get(), *value);
    *out = held.Detach();
    return S_OK;
}

STDMETHODIMP CControlValue::get_Value(VARIANT* value) noexcept
{
    return CopyVariantOut(value_.Get(), value);
}

STDMETHODIMP CControlValue::put_Value(VARIANT value) noexcept
{
    if (HRESULT hr = AssignVariant(value_, value); FAILED(hr))
        return hr;
    ReportChanged(changes_, 1);
    return S_OK;
}

HRESULT CControlValue::LoadState(IStream* stream)
{
    // Both records go into locals first, so a stream that ends after the name leaves the old name
    // and value untouched.
    CBstr name;
    CVariant value;
    if (HRESULT hr = ReadVersion(stream); FAILED(hr))
        return hr;
    if (HRESULT hr = ReadStringRecord(name.put(), stream); FAILED(hr))
        return hr;
    if (HRESULT hr = ReadValueRecord(&value.Get(), stream); FAILED(hr))
        return hr;
    name_ = std::move(name);
    value_.TakeFrom(value.Get());
    return S_OK;
}

HRESULT CControlValue::SaveState(IStream* stream, BOOL)
{
    if (HRESULT hr = WriteVersion(stream); FAILED(hr))
        return hr;
    if (HRESULT hr = WriteStringRecord(name_.Get(), stream); FAILED(hr))
        return hr;
    return WriteValueRecord(&value_.Get(), stream);
}

// ----- pop-up page -----

HRESULT CPopupInfo::Create(BSTR name, BSTR clsid, IQdPopupInfo** out) noexcept
{
    *out = nullptr;
    auto* made = new (std::nothrow) CPopupInfo();
    if (!made)
        return E_OUTOFMEMORY;
    ComPtr<IQdPopupInfo> held;
    held.Attach(made);
    if (FAILED(AssignBstr(made->name_, name)) || FAILED(AssignBstr(made->clsid_, clsid)))
        return E_OUTOFMEMORY;
    *out = held.Detach();
    return S_OK;
}

HRESULT CPopupInfo::LoadState(IStream* stream)
{
    if (HRESULT hr = ReadVersion(stream); FAILED(hr))
        return hr;
    // The members can be named directly as targets because ReadStrings assigns to them only after
    // both records were read.
    CBstr* targets[] = {&name_, &clsid_};
    return ReadStrings(stream, targets);
}

HRESULT CPopupInfo::SaveState(IStream* stream, BOOL)
{
    if (HRESULT hr = WriteVersion(stream); FAILED(hr))
        return hr;
    return WriteStrings(stream, {name_.Get(), clsid_.Get()});
}

// ----- drop-down editor -----

HRESULT CDropDownInfo::Create(BSTR name, BSTR clsid, BSTR eventName, BSTR hideEvent, IQdDropDownInfo** out) noexcept
{
    *out = nullptr;
    auto* made = new (std::nothrow) CDropDownInfo();
    if (!made)
        return E_OUTOFMEMORY;
    ComPtr<IQdDropDownInfo> held;
    held.Attach(made);
    if (FAILED(AssignBstr(made->name_, name)) || FAILED(AssignBstr(made->clsid_, clsid)) ||
        FAILED(AssignBstr(made->eventName_, eventName)) || FAILED(AssignBstr(made->hideEvent_, hideEvent)))
        return E_OUTOFMEMORY;
    *out = held.Detach();
    return S_OK;
}

STDMETHODIMP CDropDownInfo::GetValueCount(LONG* count) noexcept
{
    if (!count)
        return E_POINTER;
    *count = LONG(values_.size());
    return S_OK;
}

// Names are not checked for duplicates. When two values share a name, GetValueByName and
// RemoveValueByName reach the one added first.
STDMETHODIMP CDropDownInfo::AddValue(BSTR name, VARIANT* value, IQdControlValue** added) noexcept
{
    if (added)
        *added = nullptr;
    ComPtr<IQdControlValue> made;
    if (FAILED(CControlValue::Create(name, value, made.put())))
        return E_OUTOFMEMORY;
    return ComBoundary([&]() -> HRESULT {
        // The vector takes its own reference before Detach gives this one away. If the push
        // throws, the caller's pointer is still null.
        values_.push_back(made);
        if (added)
            *added = made.Detach();
        return S_OK;
    });
}

STDMETHODIMP CDropDownInfo::GetValue(LONG index, IQdControlValue** value) noexcept
{
    if (!value)
        return E_POINTER;
    *value = nullptr;
    // The sign is tested before the cast, because -1 as a size_t would be a huge number. With
    // three values, indexes 0 to 2 are accepted.
    if (index < 0 || std::size_t(index) >= values_.size())
        return E_FAIL;
    *value = values_[index].CopyOut();
    return S_OK;
}

STDMETHODIMP CDropDownInfo::GetValueByName(BSTR name, IQdControlValue** value) noexcept
{
    if (value)
        *value = nullptr;
    // The result was cleared above, so a null name still leaves the caller a null pointer. When
    // both arguments are null, E_INVALIDARG wins.
    if (!name)
        return E_INVALIDARG;
    if (!value)
        return E_POINTER;
    for (const ComPtr<IQdControlValue>& held : values_) {
        CBstr heldName;
        BestEffort(held->get_Name(heldName.put()));
        // Case is ignored, so "Color" finds "COLOR". A value whose name is null or could not be
        // read is passed over, as _wcsicmp must not be given a null string.
        if (heldName.Get() && _wcsicmp(heldName.Get(), name) == 0) {
            *value = held.CopyOut();
            return S_OK;
        }
    }
    return E_FAIL;
}

STDMETHODIMP CDropDownInfo::FindValue(IQdControlValue* value, LONG* index) noexcept
{
    if (!index)
        return E_POINTER;
    *index = -1;
    for (std::size_t i = 0; i < values_.size(); ++i) {
        // Compares COM identity, not contents: another value with the same name and data is not a
        // match.
        if (SameComObject(values_[i].Get(), value)) {
            *index = LONG(i);
            return S_OK;
        }
    }
    return E_FAIL;
}

STDMETHODIMP CDropDownInfo::RemoveValue(IQdControlValue* value) noexcept
{
    LONG index = -1;
    if (FAILED(FindValue(value, &index)))
        return E_FAIL;
    // Holding the value in a local delays its release until after the erase, so whatever that
    // release sets off finds the vector already consistent.
    ComPtr<IQdControlValue> removed = std::move(values_[index]);
    values_.erase(values_.begin() + index);
    return S_OK;
}

STDMETHODIMP CDropDownInfo::RemoveValueByName(BSTR name) noexcept
{
    ComPtr<IQdControlValue> found;
    if (HRESULT hr = GetValueByName(name, found.put()); FAILED(hr))
        return hr;
    // The reference in found keeps the value alive through the removal, which looks it up again by
    // identity.
    return RemoveValue(found.Get());
}

STDMETHODIMP CDropDownInfo::RemoveAllValues() noexcept
{
    // The list is emptied by the swap before the old values are released at the end of the method,
    // so code run by a release sees an empty list.
    std::vector<ComPtr<IQdControlValue>> removed;
    removed.swap(values_);
    return S_OK;
}

HRESULT CDropDownInfo::LoadState(IStream* stream)
{
    if (HRESULT hr = ReadVersion(stream); FAILED(hr))
        return hr;
    CBstr name, eventName, clsid, hideEvent;
    CBstr* targets[] = {&name, &eventName, &clsid, &hideEvent};
    if (HRESULT hr = ReadStrings(stream, targets); FAILED(hr))
        return hr;
    DWORD count = 0;
    if (HRESULT hr = ReadExact(stream, &count, sizeof count); FAILED(hr))
        return hr;
    std::vector<ComPtr<IQdControlValue>> values;
    // Each value reads its own part of the stream, one straight after the other. A failure in any
    // of them abandons the whole load and drops the values gathered so far.
    for (DWORD i = 0; i < count; ++i) {
        ComPtr<IQdControlValue> value;
        if (HRESULT hr = CControlValue::Create(nullptr, nullptr, value.put()); FAILED(hr))
            return hr;
        ComPtr<IPersistStreamInit> persist;
        value.As(&persist);
        if (HRESULT hr = persist->Load(stream); FAILED(hr))
            return hr;
        values.push_back(value);
    }
    // Everything has been read by now, so the description changes from the old state to the new
    // one as a whole. The old values leave through the swapped local and are released on return.
    name_ = std::move(name);
    eventName_ = std::move(eventName);
    clsid_ = std::move(clsid);
    hideEvent_ = std::move(hideEvent);
    values_.swap(values);
    return S_OK;
}

HRESULT CDropDownInfo::SaveState(IStream* stream, BOOL clearDirty)
{
    if (HRESULT hr = WriteVersion(stream); FAILED(hr))
        return hr;
    if (HRESULT hr = WriteStrings(stream, {name_.Get(), eventName_.Get(), clsid_.Get(), hideEvent_.Get()}); FAILED(hr))
        return hr;
    // LoadState trusts this count to know how many value streams follow, so it must equal the
    // number the loop below writes.
    if (HRESULT hr = WriteValue(stream, DWORD(values_.size())); FAILED(hr))
        return hr;
    for (const ComPtr<IQdControlValue>& value : values_) {
        ComPtr<IPersistStreamInit> persist;
        if (HRESULT hr = value.As(&persist); FAILED(hr))
            return hr;
        if (HRESULT hr = persist->Save(stream, clearDirty); FAILED(hr))
            return hr;
    }
    return S_OK;
}

} // namespace kinovane::properties
