/*
 * Finds a class's row by a linear search over the caller's table and passes the interface request
 * on to that row's class object.
 */
#include "ClassTable.h"

namespace kinovane {

const ClassEntry* FindClassEntry(std::span<const ClassEntry> table, REFCLSID clsid) noexcept
{
    for (const ClassEntry& entry : table)
        if (IsEqualCLSID(*entry.clsid, clsid))
            return &entry;
    return nullptr;
}

HRESULT GetClassObjectFrom(std::span<const ClassEntry> table, REFCLSID clsid, REFIID iid, void** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    const ClassEntry* entry = FindClassEntry(table, clsid);
    if (!entry)
        return CLASS_E_CLASSNOTAVAILABLE;
    // The class object adds the reference the caller receives, or answers E_NOINTERFACE with a
    // null pointer.
    return entry->classObject->QueryInterface(iid, out);
}

} // namespace kinovane
