// The program's own editor of a value that no listener of its data type
// edited (eventBeginEdit left to its default): for example the text editor
// of long texts and script code. The program hands it in; until then such an
// edit leaves the value as it is.
#pragma once

#include "Kinovane_h.h"

#include <functional>

namespace kinovane {

// Edits `property` of `object` over `owner`; answers whether it took the edit.
using ValueEditor = std::function<bool(IEditCharacter* host, IUserObject* dataType, IUserObject* object,
                                       const wchar_t* property, HWND owner)>;
// Replaces the editor (an empty function: none); answers the one before.
ValueEditor SetValueEditor(ValueEditor editor);
bool EditValueInProgram(IEditCharacter* host, IUserObject* dataType, IUserObject* object, const wchar_t* property,
                        HWND owner) noexcept;

} // namespace kinovane
