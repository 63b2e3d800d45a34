/*
 * Tests an entry against a unit by pointer first, so the query for a parent interface runs only on
 * a mismatch.
 */
#include "UndoUnitSearch.h"
#include "com/ComPtr.h"

namespace kinovane {

bool HoldsUndoUnit(IOleUndoUnit* entry, IOleUndoUnit* unit) noexcept
{
    if (entry == unit)
        return true;
    ComPtr<IOleParentUndoUnit> parent;
    if (!entry || FAILED(entry->QueryInterface(__uuidof(IOleParentUndoUnit), parent.put_void())) || !parent)
        return false;
    return parent->FindUnit(unit) == S_OK;
}

} // namespace kinovane
