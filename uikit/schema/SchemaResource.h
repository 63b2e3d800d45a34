// Schema texts compiled into the program, and identifiers for commands made
// at run time.
#pragma once

#include <windows.h>

#include <string>

struct IUserClassRoot;

namespace kinovane {

// Reads the RT_MANIFEST resource `id` of `module` (the program when null) as
// ANSI text. False when it is missing, empty or cannot be converted.
bool ReadSchemaResourceText(HMODULE module, UINT id, std::wstring& text);

// Merges the program's schema resource `id` into `root`; E_FAIL (without
// calling the root) when the resource cannot be read, else the merge result.
HRESULT LoadSchemaResource(UINT id, IUserClassRoot* root);

// The next command identifier of a counter: 50000 to 59999, then 50000 again.
inline constexpr unsigned kFirstGeneratedCommand = 50000;
inline constexpr unsigned kLastGeneratedCommand = 59999;
unsigned NextCommandId(unsigned& counter);

} // namespace kinovane
