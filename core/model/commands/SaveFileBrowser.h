// The shape of the save-file dialog the commands ask for a path with: the
// program hands in its dialog (FileDialogs.h), tests answer it without one.
#pragma once

#include <windows.h>

#include <oleauto.h>

#include <functional>
#include <string>

namespace kinovane {

inline constexpr size_t kSavePathSize = 260;

// Asks for a path to save to over the ANSI filter list (pairs, each part
// ended by a null, the list by a second null). `filterIndex` is 1-based in and
// out; one below 0 is first replaced by the index of the filter that names
// the default extension. `path` holds kSavePathSize characters. Non-zero when
// the user chose a file.
using SaveFileBrowser = std::function<BOOL(HWND owner, const char* filters, const char* defaultExtension,
                                           const char* title, char* path, LONG* filterIndex)>;

// A filter list of the host (the BSTR of its filter-list slots: parts
// separated by nulls or '|') as the ANSI pairs the dialogs take, ended by two
// nulls.
std::string AnsiFilterList(BSTR list);

// The 1-based index of the first filter whose pattern names "*.<extension>"
// (case-insensitive), or 0.
LONG FilterIndexOfExtension(const char* filters, const char* extension) noexcept;

} // namespace kinovane
