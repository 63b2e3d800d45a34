// The schema extensions that importers merge into the character they fill:
// XML files in the "fileschema" folder beside the program (for example the
// properties a format keeps that the character's own classes lack). A format
// plug-in ships its files there with kinovane_format_plugin(... FILESCHEMA).
#pragma once

#include <windows.h>

#include <string>

namespace kinovane::kit {

// The full path of a file of the program's "fileschema" folder; empty when
// the program's path cannot be read.
std::wstring FileSchemaPath(const wchar_t* fileName);

// Merges that file into the class root of `target` (a character). A missing
// or broken file, or a target without a class root, fails and changes
// nothing; importers go on without the file's properties.
HRESULT MergeFileSchema(IUnknown* target, const wchar_t* fileName) noexcept;

} // namespace kinovane::kit
