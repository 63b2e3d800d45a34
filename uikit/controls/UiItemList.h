// The ordered items of a bar: the tool bar's buttons, the status bar's
// panes, the menu's items, the header's items and the tab's tabs. Indexes are
// ints, as the bars' interfaces take them; an index out of range finds
// nothing and changes nothing. The bar owns the items: Remove and Clear
// delete them, Take hands one back undeleted, and the list itself deletes
// nothing when it goes (the bars clear it when their children are destroyed).
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace kinovane {

template <class Item>
class CUiItemList {
public:
    CUiItemList() = default;
    CUiItemList(const CUiItemList&) = delete;
    CUiItemList& operator=(const CUiItemList&) = delete;

    int Count() const noexcept { return int(items_.size()); }
    bool Empty() const noexcept { return items_.empty(); }
    // The item at index; null out of range.
    Item* At(int index) const noexcept
    {
        return (index >= 0 && index < Count()) ? items_[std::size_t(index)] : nullptr;
    }
    // The index of the item; -1 when it is not in the list.
    int IndexOf(const Item* item) const noexcept
    {
        const auto it = std::find(items_.begin(), items_.end(), item);
        return it == items_.end() ? -1 : int(it - items_.begin());
    }

    // Takes the item in at index; an index outside 0..Count() appends.
    // Throws std::bad_alloc, the list then unchanged.
    void Insert(Item* item, int index)
    {
        const bool inRange = index >= 0 && index <= Count();
        items_.insert(inRange ? items_.begin() + index : items_.end(), item);
    }
    void Append(Item* item) { items_.push_back(item); }
    // Removes the item at index without deleting it; null out of range.
    Item* Take(int index) noexcept
    {
        Item* item = At(index);
        if (item)
            items_.erase(items_.begin() + index);
        return item;
    }
    // Removes and deletes the item at index; false out of range.
    bool Remove(int index) noexcept
    {
        Item* item = Take(index);
        delete item;
        return item != nullptr;
    }
    // Deletes every item. The list is empty before the first is deleted, so
    // that an item going away finds no half-emptied list.
    void Clear() noexcept
    {
        std::vector<Item*> items;
        items.swap(items_);
        for (Item* item : items)
            delete item;
    }
    // Moves the item at `from` before the item now at `before`, or to the end
    // when `before` is out of range; false when `from` is.
    bool MoveBefore(int from, int before) noexcept
    {
        Item* item = At(from);
        if (!item)
            return false;
        Item* next = At(before);
        if (next == item)
            return true;
        items_.erase(items_.begin() + from);
        // Erasing one element leaves capacity for one: no allocation here.
        items_.insert(next ? items_.begin() + IndexOf(next) : items_.end(), item);
        return true;
    }

    auto begin() const noexcept { return items_.begin(); }
    auto end() const noexcept { return items_.end(); }

private:
    std::vector<Item*> items_;
};

} // namespace kinovane
