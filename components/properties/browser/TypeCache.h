// The browser's property types by name: kept in ascending ordinal order of
// their names (the newest first among equal names) for a binary search, with
// the three types the browser remembers by name: "DropDownEnums" draws
// collapsed enumeration lists, "Variant" serves the variant button and
// "Static" stands in for every name that is not found.
#pragma once

#include "OleValues.h"
#include "Properties_h.h"
#include "com/ComPtr.h"

#include <vector>

namespace kinovane::properties {

class CTypeCache {
public:
    // A type without a name, or with an empty one, is not added.
    void Add(IQdPropertyType* type);
    // Removes the entry of that object (identity by IUnknown) and forgets it
    // as a remembered type.
    void Remove(IQdPropertyType* type);
    void Clear() noexcept;

    // The type of that name; null or unknown names give the "Static" type
    // (made on first need when none is remembered) and found = false.
    ComPtr<IQdPropertyType> Find(const wchar_t* name, bool* found = nullptr);
    IQdPropertyType* DropDownEnums() const noexcept { return dropDownEnums_.Get(); }
    IQdPropertyType* Variant() const noexcept { return variant_.Get(); }
    IQdPropertyType* Static() const noexcept { return static_.Get(); }
    // The names in cache order.
    std::vector<std::wstring> Names() const;

private:
    struct Entry {
        std::wstring name;
        ComPtr<IQdPropertyType> type;
    };
    std::vector<Entry> entries_;
    ComPtr<IQdPropertyType> dropDownEnums_;
    ComPtr<IQdPropertyType> variant_;
    ComPtr<IQdPropertyType> static_;
};

} // namespace kinovane::properties
