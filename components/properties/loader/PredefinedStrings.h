// The named values that a source offers for one of its members through
// IPerPropertyBrowsing, turned into enumeration entries.
#pragma once

#include "Properties_h.h"

namespace kinovane::properties {

class CProperty;

// Without IPerPropertyBrowsing on the source: E_NOINTERFACE and nothing
// changes. Otherwise the property learns that its entries come from the
// source and takes the member's property page; then S_OK when the source
// gave its predefined strings (and, when `entries` is given and there is at
// least one string, a new collection of entries in *entries), a failure when
// it gave none.
HRESULT ReadPredefinedStrings(IUnknown* source, DISPID id, CProperty& property, IQdCollection** entries) noexcept;

// The name of an entry for a predefined string: from its first "-" on, with
// leading dashes and blanks skipped ("0 - Left Justify" gives "Left Justify").
BSTR EntryNameOf(const wchar_t* text) noexcept;

} // namespace kinovane::properties
