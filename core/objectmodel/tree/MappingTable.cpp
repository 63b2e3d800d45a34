/*
 * Keeps for each source ID a counted reference to the object standing for it, and a created flag.
 * The methods that take a source object only read its ID and pass it to their ByID counterparts,
 * which work on the paged table. A stored reference lasts until its entry is replaced or the table
 * is destroyed, and a lookup gives the caller a reference of its own.
 */
#include "tree/MappingTable.h"
#include "com/HeldReference.h"

namespace kinovane {

HRESULT CMappingTable::Create(IMappingTable** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = new (std::nothrow) CMappingTable();
    return *out ? S_OK : E_OUTOFMEMORY;
}

CMappingTable::~CMappingTable()
{
    entries_.ForEachEntry([](Entry& entry) { ReleaseReference(entry.object); });
}

STDMETHODIMP CMappingTable::GetMappedID(DWORD srcID, DWORD* pID) noexcept
{
    if (!pID)
        return E_POINTER;
    const Entry* entry = entries_.Find(srcID);
    // An entry whose object is null answers like a missing one.
    if (!entry || !entry->object) {
        *pID = 0xFFFFFFFF;
        return E_FAIL;
    }
    return entry->object->GetID(pID);
}

STDMETHODIMP CMappingTable::GetMappedObject(IUserObject* psrc, IUserObject** ppRet, LONG* pbCreated) noexcept
{
    if (!psrc)
        return E_INVALIDARG;
    DWORD id = 0;
    if (HRESULT hr = psrc->GetID(&id); FAILED(hr))
        return hr;
    return GetMappedObjectByID(id, ppRet, pbCreated);
}

STDMETHODIMP CMappingTable::GetMappedObjectByID(DWORD srcID, IUserObject** ppRet, LONG* pbCreated) noexcept
{
    const Entry* entry = entries_.Find(srcID);
    if (!entry || !entry->object) {
        if (ppRet)
            *ppRet = nullptr;
        if (pbCreated)
            *pbCreated = 0;
        return E_FAIL;
    }
    if (ppRet) {
        *ppRet = entry->object;
        NewReference(entry->object);
    }
    if (pbCreated)
        *pbCreated = entry->created;
    return S_OK;
}

STDMETHODIMP CMappingTable::SetMappedObject(IUserObject* psrc, IUserObject* pmerged, LONG bCreated) noexcept
{
    if (!psrc)
        return E_INVALIDARG;
    DWORD id = 0;
    if (HRESULT hr = psrc->GetID(&id); FAILED(hr))
        return hr;
    return SetMappedObjectByID(id, pmerged, bCreated);
}

STDMETHODIMP CMappingTable::SetMappedObjectByID(DWORD srcID, IUserObject* pmerged, LONG bCreated) noexcept
{
    Entry* entry = entries_.FindOrCreate(srcID);
    if (!entry)
        return E_FAIL;
    // The new reference is taken before the old one is released: if the same object is set again,
    // releasing first could destroy it.
    NewReference(pmerged);
    ReleaseReference(entry->object);
    entry->object = pmerged;
    entry->created = bCreated;
    return S_OK;
}

} // namespace kinovane
