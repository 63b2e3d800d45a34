// The object-ID table of a class root and its allocation of free IDs.
#pragma once

#include "tree/PagedTable.h"

namespace kinovane {

class CUserObject;

inline constexpr uint32_t kNoID = 0xFFFFFFFFu;
// IDs below this belong to the built-in classes and data types.
inline constexpr uint32_t kFirstObjectID = 256;

class CIdTable {
public:
    CIdTable();

    // E_FAIL when the ID lies beyond the pages; otherwise S_OK with the entry (which may be null).
    HRESULT Get(uint32_t id, CUserObject** entry) const noexcept;
    // Stores the entry, creating pages as needed; E_FAIL when a page cannot be made.
    HRESULT Set(uint32_t id, CUserObject* object) noexcept;
    CUserObject* Lookup(uint32_t id) const noexcept
    {
        const auto* found = table_.Find(id);
        return found ? *found : nullptr;
    }

    // A free ID: the most recently freed one that is still free, else the first
    // empty entry from the cursor on. kNoID when no page can be allocated. The
    // ID is only reserved once an object is registered under it.
    uint32_t AllocateID() noexcept;

    // Bookkeeping of registration: stores the entry, counts it, and takes the
    // ID off the free list when it was the last one freed. Returns whether the
    // ID came back from the free list (a returning object, not a new one).
    bool Register(uint32_t id, CUserObject* object) noexcept;
    // Clears the entry and appends the ID to the free list.
    void Unregister(uint32_t id) noexcept;

    int ObjectCount() const noexcept { return objectCount_; }
    size_t PageCount() const noexcept { return table_.PageCount(); }

private:
    CPagedTable<CUserObject*> table_;
    std::vector<uint32_t> freeIDs_;
    uint32_t cursor_ = kFirstObjectID;
    int objectCount_ = 0;
};

} // namespace kinovane
