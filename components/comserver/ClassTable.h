// The table of a library's creatable classes: one row per class, with the
// class object that makes its instances. Each library keeps its own rows;
// the lookup is shared.
#pragma once

#include "ClassFactory.h"

#include <span>

namespace kinovane {

struct ClassEntry {
    const CLSID* clsid;
    CClassFactory* classObject;
};

// The row of a class, or null.
const ClassEntry* FindClassEntry(std::span<const ClassEntry> table, REFCLSID clsid) noexcept;

// DllGetClassObject over a table: the class object asked for iid, or
// CLASS_E_CLASSNOTAVAILABLE for a class the table does not hold.
HRESULT GetClassObjectFrom(std::span<const ClassEntry> table, REFCLSID clsid, REFIID iid, void** out) noexcept;

} // namespace kinovane
