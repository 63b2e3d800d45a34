// A table indexed by 32-bit object IDs, kept in pages of 4096 entries that are
// created on demand, so that the dense IDs of a tree cost one entry each and a
// lookup is two array indexings.
#pragma once

#include <windows.h>
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace kinovane {

template <typename Entry>
class CPagedTable {
public:
    static constexpr uint32_t kPageBits = 12;
    static constexpr uint32_t kPageSize = 1u << kPageBits;
    using Page = std::array<Entry, kPageSize>;

    // The page, appending empty pages until the list is long enough; null
    // when memory runs out (nothing changes then).
    Page* GetPage(uint32_t pageIndex) noexcept
    {
        try {
            if (pageIndex >= pages_.capacity())
                pages_.reserve(std::max(size_t(pageIndex) + 1, pages_.capacity() * 2));
            while (pages_.size() <= pageIndex) {
                std::unique_ptr<Page> page(new (std::nothrow) Page{});
                if (!page)
                    return nullptr;
                pages_.push_back(std::move(page));
            }
            return pages_[pageIndex].get();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }

    // The entry of an ID, or null when its page does not exist; never creates pages.
    Entry* Find(uint32_t id) noexcept
    {
        const uint32_t pageIndex = id >> kPageBits;
        if (pageIndex >= pages_.size() || !pages_[pageIndex])
            return nullptr;
        return &(*pages_[pageIndex])[id & (kPageSize - 1)];
    }
    const Entry* Find(uint32_t id) const noexcept { return const_cast<CPagedTable*>(this)->Find(id); }

    // The entry of an ID, creating pages as needed; null when that fails.
    Entry* FindOrCreate(uint32_t id) noexcept
    {
        if (Entry* entry = Find(id))
            return entry;
        Page* page = GetPage(id >> kPageBits);
        return page ? &(*page)[id & (kPageSize - 1)] : nullptr;
    }

    size_t PageCount() const noexcept { return pages_.size(); }

    template <typename Visit>
    void ForEachEntry(Visit&& visit)
    {
        for (auto& page : pages_)
            if (page)
                for (Entry& entry : *page)
                    visit(entry);
    }

private:
    std::vector<std::unique_ptr<Page>> pages_;
};

} // namespace kinovane
