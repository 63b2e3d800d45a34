// Reading of hexadecimal numbers at the end of a text, such as colour and
// flag values written as "0xFF8000", "#FF8000" or a name ending in digits.
#pragma once
#include <cstdint>

bool IsHexDigit(wchar_t character) noexcept;
// 0 to 15 for a hexadecimal digit, 0 for any other character.
unsigned HexDigitValue(wchar_t character) noexcept;

// Reads the hexadecimal digits that end text, at most the last eight, into
// value; true when there was at least one. value is 0 whenever false is
// returned.
bool ParseTrailingHex(const wchar_t* text, uint32_t* value) noexcept;
