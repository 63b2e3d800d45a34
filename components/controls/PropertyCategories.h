// The categories a property browser groups a control's properties under
// (ICategorizeProperties), given as a table: ranges of DISPIDs with their
// category, the category of every other property, and the names the control
// gives to categories (a standard category it leaves unnamed keeps the
// browser's own name).
#pragma once

#include "CategorizeProperties.h"

#include <ocidl.h>

#include <span>

namespace kinovane {

// Standard categories, which the browser names itself.
inline constexpr PROPCAT kCategoryNil = -1;
inline constexpr PROPCAT kCategoryMisc = -2;
inline constexpr PROPCAT kCategoryAppearance = -5;

struct PropertyCategoryRange {
    DISPID first;
    DISPID last;
    PROPCAT category;
};

struct PropertyCategoryName {
    PROPCAT category;
    const wchar_t* name;
};

struct PropertyCategories {
    std::span<const PropertyCategoryRange> ranges;
    PROPCAT otherwise;
    std::span<const PropertyCategoryName> names;
};

// The category of a property: the first range that holds it, else
// `otherwise`. E_POINTER for a null out pointer.
HRESULT MapCategory(const PropertyCategories& table, DISPID id, PROPCAT* category) noexcept;
// The control's name of a category; E_NOTIMPL for a category it names not.
HRESULT CategoryName(const PropertyCategories& table, PROPCAT category, BSTR* name) noexcept;

} // namespace kinovane
