// The helpers keep their texts in the ANSI code page, as the windows they
// fill take them (TextConversion.h converts wide text that comes in); these
// lay out and compare such texts.
#pragma once

#include "TextConversion.h"

#include <string>
#include <string_view>

namespace kinovane::uikit {

// Breaks lines longer than `columns` characters at the next blank (space,
// tab, CR or LF) with CR LF, skipping the run of blanks there; a line feed in
// the text starts a new count. A line with no blank or no word after it is
// left unbroken.
std::string WrapText(std::string_view text, size_t columns);

// Case-insensitive comparison of ANSI texts in the user's locale (<0, 0, >0).
int CompareNoCase(std::string_view a, std::string_view b) noexcept;

} // namespace kinovane::uikit
