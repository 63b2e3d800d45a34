/*
 * Holds the caches in a vector in the order they were added and tells listeners about each change
 * through Raise, which all events pass through. The list is changed before the matching event goes
 * out, so a listener that asks for the count during DataCacheRemoved already gets the smaller one.
 * Listeners may call back into the loader or let go of it meanwhile, so the code here holds
 * references and avoids iterating the live list while raising. Properties and categories use the
 * same path for their own reports, and for values that no source object supplies.
 */
#include "ObjectLoader.h"
#include "com/HeldReference.h"

#include <algorithm>

namespace kinovane::properties {

CObjectLoader::CObjectLoader() noexcept
{
    events_ = AddPoint(__uuidof(IQdComObjectLoaderEvents));
    IIDFromString(L"{D6C367A2-716A-11D5-A1ED-0020781851AC}", &customDataGuid_);
}

// Caches and what they made may outlive the loader when someone holds them;
// they forget it first.
CObjectLoader::~CObjectLoader()
{
    for (const ComPtr<CDataCache>& cache : caches_)
        cache->DetachLoader();
}

// Calls the given function once per listener. Without a connection point it does nothing, so
// callers need not check events_ themselves.
template <class Call>
void CObjectLoader::Raise(Call call) noexcept
{
    if (!events_)
        return;
    try {
        FireEach<IQdComObjectLoaderEvents>(events_, call);
    } catch (const std::bad_alloc&) {
        // Nobody can be told when the list of listeners cannot be copied.
    }
}

void CObjectLoader::RaisePropertyChanged(IQdProperty* property) noexcept
{
    Raise([&](IQdComObjectLoaderEvents* sink) { sink->PropertyChanged(property); });
}

void CObjectLoader::RaiseCategoryChanged(IQdCategory* category) noexcept
{
    Raise([&](IQdComObjectLoaderEvents* sink) { sink->CategoryChanged(category); });
}

void CObjectLoader::RaiseGetPropertyValue(IQdProperty* property, VARIANT* value) noexcept
{
    Raise([&](IQdComObjectLoaderEvents* sink) { sink->GetPropertyValue(property, value); });
}

// Each listener is called even after one has refused; only the first failure is kept. Results of
// S_OK, E_FAIL and E_INVALIDARG, in that order, give E_FAIL.
HRESULT CObjectLoader::RaiseSetPropertyValue(IQdProperty* property, VARIANT* value) noexcept
{
    HRESULT refused = S_OK;
    Raise([&](IQdComObjectLoaderEvents* sink) {
        if (const HRESULT hr = sink->SetPropertyValue(property, value); FAILED(hr) && SUCCEEDED(refused))
            refused = hr;
    });
    return refused;
}

// With announce false the cache is added silently: SelectObjects does this so that one update
// bracket covers the whole exchange.
HRESULT CObjectLoader::AddSource(IUnknown* source, bool announce) noexcept
{
    if (!source)
        return E_INVALIDARG;
    ComPtr<CDataCache> cache;
    // Attach takes over the reference that Create returns; assigning it as a plain pointer would
    // add a second one and leak the cache.
    cache.Attach(CDataCache::Create(this, source));
    if (!cache)
        return E_OUTOFMEMORY;
    try {
        caches_.push_back(cache);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (announce) {
        Raise([](IQdComObjectLoaderEvents* sink) { sink->BeginUpdate(); });
        Raise([&](IQdComObjectLoaderEvents* sink) { sink->DataCacheAdded(cache->AsCache()); });
        Raise([](IQdComObjectLoaderEvents* sink) { sink->EndUpdate(); });
    }
    return S_OK;
}

STDMETHODIMP CObjectLoader::AddDataSource(IUnknown* source) noexcept
{
    return AddSource(source, true);
}

STDMETHODIMP CObjectLoader::GetDataCacheCount(LONG* count) noexcept
{
    if (!count)
        return E_POINTER;
    *count = LONG(caches_.size());
    return S_OK;
}

STDMETHODIMP CObjectLoader::GetDataCache(LONG index, IQdDataCache** cache) noexcept
{
    if (!cache)
        return E_POINTER;
    *cache = nullptr;
    if (index < 0 || std::size_t(index) >= caches_.size())
        return E_FAIL;
    *cache = NewReference(caches_[index]->AsCache());
    return S_OK;
}

STDMETHODIMP CObjectLoader::RemoveDataCache(IQdDataCache* cache) noexcept
{
    // Caches are matched by interface pointer, so the caller must pass the same IQdDataCache
    // pointer that the loader handed out.
    auto found = std::find_if(caches_.begin(), caches_.end(),
                              [&](const ComPtr<CDataCache>& held) { return held->AsCache() == cache; });
    if (found == caches_.end())
        return E_FAIL;
    // Moving the reference out keeps the cache alive for the DataCacheRemoved event after its slot
    // is gone.
    ComPtr<CDataCache> removed = std::move(*found);
    caches_.erase(found);
    Raise([](IQdComObjectLoaderEvents* sink) { sink->BeginUpdate(); });
    Raise([&](IQdComObjectLoaderEvents* sink) { sink->DataCacheRemoved(removed->AsCache()); });
    Raise([](IQdComObjectLoaderEvents* sink) { sink->EndUpdate(); });
    return S_OK;
}

// From the last cache to the first, each announced as it goes.
void CObjectLoader::RemoveAllCaches() noexcept
{
    // The list is tested afresh on each round and the cache is popped before its event, so a
    // listener that adds or removes caches can't upset the loop.
    while (!caches_.empty()) {
        ComPtr<CDataCache> removed = std::move(caches_.back());
        caches_.pop_back();
        Raise([&](IQdComObjectLoaderEvents* sink) { sink->DataCacheRemoved(removed->AsCache()); });
    }
}

STDMETHODIMP CObjectLoader::RemoveAll() noexcept
{
    if (caches_.empty())
        return S_OK;
    // A listener may release the last outside reference to the loader during these events; this
    // one keeps it alive until EndUpdate is sent.
    ComPtr<IQdComObjectLoader> keepAlive(this);
    Raise([](IQdComObjectLoaderEvents* sink) { sink->BeginUpdate(); });
    RemoveAllCaches();
    Raise([](IQdComObjectLoaderEvents* sink) { sink->EndUpdate(); });
    return S_OK;
}

STDMETHODIMP CObjectLoader::CountObjects(DWORD, ULONG* count) noexcept
{
    if (!count)
        return E_POINTER;
    *count = ULONG(caches_.size());
    return S_OK;
}

STDMETHODIMP CObjectLoader::GetObjects(DWORD, ULONG count, IUnknown** objects) noexcept
{
    if (!objects)
        return E_INVALIDARG;
    // Every slot is cleared first, so a caller with room for 5 gets 3 objects and 2 nulls from 3
    // caches. With room for 2 it gets the first two.
    std::fill(objects, objects + count, nullptr);
    const std::size_t filled = std::min<std::size_t>(count, caches_.size());
    for (std::size_t i = 0; i < filled; ++i)
        objects[i] = NewReference(caches_[i]->SourceUnknown());
    return S_OK;
}

STDMETHODIMP CObjectLoader::SelectObjects(ULONG count, IUnknown** objects, DWORD) noexcept
{
    if (count && !objects)
        return E_INVALIDARG;
    ComPtr<IQdComObjectLoader> keepAlive(this);
    // Decided before the old caches go, since afterwards the list could no longer tell whether
    // anything was removed. Replacing nothing with nothing sends no events.
    const bool bracket = !caches_.empty() || count != 0;
    if (bracket)
        Raise([](IQdComObjectLoaderEvents* sink) { sink->BeginUpdate(); });
    RemoveAllCaches();
    HRESULT result = S_OK;
    // Null entries are skipped, and the first failure ends the loop. Caches added up to then stay
    // and are announced below, while the failure is returned.
    for (ULONG i = 0; i < count && SUCCEEDED(result); ++i)
        if (objects[i])
            result = AddSource(objects[i], false);
    // Walks a copy, because a listener that adds or removes a cache would invalidate iterators
    // into caches_.
    for (const ComPtr<CDataCache>& cache : std::vector<ComPtr<CDataCache>>(caches_))
        Raise([&](IQdComObjectLoaderEvents* sink) { sink->DataCacheAdded(cache->AsCache()); });
    if (bracket)
        Raise([](IQdComObjectLoaderEvents* sink) { sink->EndUpdate(); });
    return result;
}

} // namespace kinovane::properties
