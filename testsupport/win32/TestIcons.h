// Icon files and icon handles made on the spot for the tests of the helpers.
#pragma once

#include <windows.h>

#include <string>

namespace kinovane::testing {

// Writes a 16x16 32-bit icon of one colour to `path`; false when it cannot.
bool WriteIconFile(const std::wstring& path, COLORREF color);
// A 16x16 icon of one colour; the caller destroys it.
HICON MakeIcon(COLORREF color);

} // namespace kinovane::testing
