/*
 * Maps numeric IDs to object pointers, which it stores without taking references, and picks the ID
 * for the next object. Freed IDs are tried first, from the end of the free list; when none of them
 * is still empty, a scan from the cursor looks for an empty entry. The cursor stays on the entry
 * it found, so an object must be registered there before the scan moves on.
 */
#include "tree/IdTable.h"

namespace kinovane {

CIdTable::CIdTable()
{
    freeIDs_.reserve(256);
}

HRESULT CIdTable::Get(uint32_t id, CUserObject** entry) const noexcept
{
    const auto* found = table_.Find(id);
    if (!found)
        return E_FAIL;
    if (entry)
        *entry = *found;
    return S_OK;
}

HRESULT CIdTable::Set(uint32_t id, CUserObject* object) noexcept
{
    auto* entry = table_.FindOrCreate(id);
    if (!entry)
        return E_FAIL;
    *entry = object;
    return S_OK;
}

uint32_t CIdTable::AllocateID() noexcept
{
    while (!freeIDs_.empty()) {
        const uint32_t id = freeIDs_.back();
        freeIDs_.pop_back();
        // An ID that was taken again meanwhile (a stream restoring saved IDs) is dropped.
        if (!Lookup(id))
            return id;
    }
    const uint32_t pageSize = CPagedTable<CUserObject*>::kPageSize;
    uint32_t page = cursor_ / pageSize;
    uint32_t entry = cursor_ % pageSize;
    // The cursor's offset applies to the first page only; later pages start at entry 0.
    for (;; ++page, entry = 0) {
        auto* entries = table_.GetPage(page);
        if (!entries || page >= (kNoID / pageSize))
            return kNoID;
        for (; entry < pageSize; ++entry) {
            if (!(*entries)[entry]) {
                cursor_ = page * pageSize + entry;
                return cursor_;
            }
        }
    }
}

bool CIdTable::Register(uint32_t id, CUserObject* object) noexcept
{
    if (SUCCEEDED(Set(id, object)))
        ++objectCount_;
    // AllocateID has already popped the ID of a new object, so a match here means an object coming
    // back under its old ID.
    if (!freeIDs_.empty() && freeIDs_.back() == id) {
        freeIDs_.pop_back();
        return true;
    }
    return false;
}

void CIdTable::Unregister(uint32_t id) noexcept
{
    if (auto* entry = table_.Find(id); entry && *entry) {
        *entry = nullptr;
        --objectCount_;
    }
    try {
        freeIDs_.push_back(id);
    } catch (const std::bad_alloc&) {
        // The ID is then found again by the scan; only its early reuse is lost.
    }
}

} // namespace kinovane
