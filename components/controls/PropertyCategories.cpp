/*
 * Answers a property browser's category questions by searching the control's table from front to
 * back.
 */
#include "PropertyCategories.h"

namespace kinovane {

HRESULT MapCategory(const PropertyCategories& table, DISPID id, PROPCAT* category) noexcept
{
    if (!category)
        return E_POINTER;
    *category = table.otherwise;
    for (const PropertyCategoryRange& range : table.ranges) {
        // Both ends are inclusive and the first match wins, so a narrow range must stand before a
        // wider one that overlaps it.
        if (id >= range.first && id <= range.last) {
            *category = range.category;
            break;
        }
    }
    return S_OK;
}

HRESULT CategoryName(const PropertyCategories& table, PROPCAT category, BSTR* name) noexcept
{
    if (!name)
        return E_POINTER;
    *name = nullptr;
    for (const PropertyCategoryName& named : table.names) {
        if (named.category == category) {
            *name = SysAllocString(named.name);
            return *name ? S_OK : E_OUTOFMEMORY;
        }
    }
    return E_NOTIMPL;
}

} // namespace kinovane
