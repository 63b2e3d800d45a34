// 32-bit tokens for a renderer's own objects (textures, shaders): handles
// that cross the interfaces stay 32 bits wide on 64-bit builds and a stale or
// forged token finds nothing instead of a freed object.
#pragma once

#include "ScreenDevice.h"

#include <utility>
#include <vector>

namespace kinovane {

template <typename T>
class CHandleTable {
public:
    // A new token for the object; tokens are never reused while the table lives.
    DeviceHandle Add(T object)
    {
        entries_.emplace_back(++last_, std::move(object));
        return last_;
    }
    // The object of a token, or null.
    T* Find(DeviceHandle token)
    {
        for (auto& entry : entries_)
            if (token && entry.first == token)
                return &entry.second;
        return nullptr;
    }
    // The token of an object, or 0.
    template <typename Key>
    DeviceHandle TokenOf(const Key& object) const
    {
        for (const auto& entry : entries_)
            if (entry.second == object)
                return entry.first;
        return 0;
    }
    // Takes the object out of the table; false for an unknown token.
    bool Remove(DeviceHandle token, T* removed = nullptr)
    {
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (token && it->first == token) {
                if (removed)
                    *removed = std::move(it->second);
                entries_.erase(it);
                return true;
            }
        return false;
    }
    template <typename Visit>
    void ForEach(Visit&& visit)
    {
        for (auto& entry : entries_)
            visit(entry.first, entry.second);
    }
    void Clear() { entries_.clear(); }
    bool Empty() const { return entries_.empty(); }

private:
    std::vector<std::pair<DeviceHandle, T>> entries_;
    DeviceHandle last_ = 0;
};

} // namespace kinovane
