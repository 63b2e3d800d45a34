// The "Add Data Type" dialog of the data-type page: a list of the sixteen
// kinds a new type can be made from.
#pragma once

#include <windows.h>

#include <string>

namespace kinovane::properties {

// Runs the dialog modally over `owner`; the chosen kind's keyword, or empty
// when the dialog was cancelled.
std::wstring RunAddDataTypeDialog(HWND owner) noexcept;

} // namespace kinovane::properties
