// The texts by which undo units and groups describe themselves in the Edit
// menu ("Undo Delete Box", "Redo Change Width").
#pragma once

#include "Kinovane_h.h"

#include <string>

namespace kinovane {

// The prefix ("Create ", "Delete ", "Move ", "Copy ") followed by the
// object's name; the prefix alone when the name cannot be read. May throw
// std::bad_alloc.
std::wstring FormatUndoDescription(const wchar_t* prefix, IUserObject* object);

// A unit's description as a new BSTR for GetDescription.
HRESULT CopyUnitDescription(const std::wstring& text, BSTR* out) noexcept;

} // namespace kinovane
