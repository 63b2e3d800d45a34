// The pieces of a delimited wide text, as the registration of format
// objects splits their extension lists.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kinovane::pluginhost {

// Blanks, tabs, CR and LF before each piece are skipped and pieces keep
// their trailing blanks; a NUL ends the text. A piece between two delimiters
// may be empty. The rest after the last delimiter is a piece too unless
// `dropUnterminated`; a text of blanks alone gives none.
std::vector<std::wstring> SplitWideText(std::wstring_view text, wchar_t delimiter, bool dropUnterminated);

} // namespace kinovane::pluginhost
