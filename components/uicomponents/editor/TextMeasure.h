// Widths of a line's text as the editor draws it: tabs expanded to the next
// multiple of the tab width, counted from the text's start. The sums run in
// 32 bits (the system's tabbed extent keeps 16, so a line wider than 65,535
// pixels came back wrapped), and the width of every prefix comes from one
// pass, so finding the column under a point costs one measurement.
#pragma once

#include <windows.h>

#include <vector>

namespace kinovane::editor {

// The width of the first count bytes of text.
int TabbedWidth(HDC dc, const char* text, int count, int tabWidth) noexcept;

// widths[k] becomes the width of the first k + 1 bytes, for every k below count.
void TabbedPrefixWidths(HDC dc, const char* text, int count, int tabWidth, std::vector<int>& widths);

} // namespace kinovane::editor
