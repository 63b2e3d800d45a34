/*
 * Keeps property types sorted by name for binary search and holds three of them in pointers of
 * their own as well. Add, Remove and Clear must keep both places in step, because Find takes its
 * fallback from the remembered pointer and not from the sorted list.
 */
#include "TypeCache.h"

#include "OwnClasses.h"
#include "com/ComIdentity.h"

#include <algorithm>

namespace kinovane::properties {

namespace {

// Null types, failed calls and null names all give an empty string, which Add takes as a reason to
// skip the type.
std::wstring NameOf(IQdPropertyType* type)
{
    CBstr name;
    if (!type || FAILED(type->get_Name(name.put())) || !name.Get())
        return {};
    return std::wstring(name.Get(), SysStringLen(name.Get()));
}

} // namespace

void CTypeCache::Add(IQdPropertyType* type)
{
    std::wstring name = NameOf(type);
    if (name.empty())
        return;
    // These names match in any case, while Find compares exactly: a type named "variant" is
    // remembered here, yet Find(L"Variant") does not find it.
    if (_wcsicmp(name.c_str(), L"DropDownEnums") == 0)
        dropDownEnums_ = ComPtr<IQdPropertyType>(type);
    else if (_wcsicmp(name.c_str(), L"Variant") == 0)
        variant_ = ComPtr<IQdPropertyType>(type);
    else if (_wcsicmp(name.c_str(), L"Static") == 0)
        static_ = ComPtr<IQdPropertyType>(type);
    // Before the first entry whose name is not less: equal names keep the
    // newest first.
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), name,
                                     [](const Entry& entry, const std::wstring& key) { return entry.name < key; });
    entries_.insert(at, Entry{std::move(name), ComPtr<IQdPropertyType>(type)});
}

void CTypeCache::Remove(IQdPropertyType* type)
{
    // One object can be reached through different interface pointers, so identity is compared, not
    // addresses. An object added twice loses both entries.
    std::erase_if(entries_, [&](const Entry& entry) { return SameComObject(entry.type.Get(), type); });
    for (ComPtr<IQdPropertyType>* remembered : {&dropDownEnums_, &variant_, &static_})
        if (*remembered && SameComObject(remembered->Get(), type))
            *remembered = nullptr;
}

void CTypeCache::Clear() noexcept
{
    entries_.clear();
    dropDownEnums_ = nullptr;
    variant_ = nullptr;
    static_ = nullptr;
}

ComPtr<IQdPropertyType> CTypeCache::Find(const wchar_t* name, bool* found)
{
    if (found)
        *found = false;
    if (name) {
        const std::wstring key(name);
        const auto at = std::lower_bound(entries_.begin(), entries_.end(), key,
                                         [](const Entry& entry, const std::wstring& k) { return entry.name < k; });
        if (at != entries_.end() && at->name == key) {
            if (found)
                *found = true;
            return at->type;
        }
    }
    // The type made here is kept for later calls but gets no entry, so Names does not list it.
    if (!static_)
        CreateOwnObject(CLSID_QdPropertyTypeStatic, __uuidof(IQdPropertyType), static_.put_void());
    return static_;
}

std::vector<std::wstring> CTypeCache::Names() const
{
    std::vector<std::wstring> names;
    for (const Entry& entry : entries_)
        names.push_back(entry.name);
    return names;
}

} // namespace kinovane::properties
