// Text rules of schema XML: the 8-bit text of documents in the current code
// page, version texts, GUID texts and the numbers of directive attributes.
#pragma once

#include "TextConversion.h"

#include <windows.h>

#include <string>
#include <string_view>

namespace kinovane {

// Conversions between UTF-16 and the current ANSI code page. Characters the
// code page lacks become its default character.

// Version texts are compared character by character without regard to case,
// not as numbers: "0.10" is older than "0.9". <0, 0 or >0.
int CompareVersions(std::string_view a, std::string_view b) noexcept;

// A GUID in registry form ("{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}"); false
// for any other text.
bool ParseGuidText(std::string_view text, GUID& guid) noexcept;
// The braced 38-character form.
std::wstring FormatGuid(const GUID& guid);

// "0x" (lower-case x) followed by hexadecimal digits, or decimal digits; reading stops at the
// first other character and empty text gives 0.
DWORD ParseSchemaNumber(std::string_view text) noexcept;

// At most `limit` bytes of an 8-bit text.
inline std::string_view CutText(std::string_view text, size_t limit) noexcept
{
    return text.substr(0, text.size() < limit ? text.size() : limit);
}

} // namespace kinovane
