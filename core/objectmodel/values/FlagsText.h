// Flag words written as names: "Copy|Delete|Rename|Merge" against an
// enumeration list of the schema ("./Schema/EnumLists/ObjectFlags").
#pragma once

#include "Kinovane_h.h"

namespace kinovane {

// The values of the list's EnumVal children (the first 32 of them, in list
// order) that the '|'-separated parts of `text` select: a part selects the
// first name that begins with it, ignoring case; an empty part before a '|'
// selects the first entry, a part that selects nothing adds nothing. An empty
// text and a trailing '|' add nothing. E_INVALIDARG for null arguments.
HRESULT ParseFlagsText(IUserObject* list, const wchar_t* text, DWORD* value) noexcept;

} // namespace kinovane
