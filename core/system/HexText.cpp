/*
 * Classifies and values single hexadecimal digits, and builds a number from those that end a text.
 * The parser walks backwards from the last character and stops at the first that is no digit.
 */
#include "HexText.h"
#include <cwchar>

bool IsHexDigit(wchar_t character) noexcept
{
    return (character >= L'0' && character <= L'9') || (character >= L'a' && character <= L'f') ||
           (character >= L'A' && character <= L'F');
}

unsigned HexDigitValue(wchar_t character) noexcept
{
    if (character >= L'0' && character <= L'9')
        return static_cast<unsigned>(character - L'0');
    if (character >= L'a' && character <= L'f')
        return static_cast<unsigned>(character - L'a' + 10);
    if (character >= L'A' && character <= L'F')
        return static_cast<unsigned>(character - L'A' + 10);
    return 0;
}

bool ParseTrailingHex(const wchar_t* text, uint32_t* value) noexcept
{
    if (value == nullptr)
        return false;
    *value = 0;
    if (text == nullptr)
        return false;
    constexpr size_t kMaxDigits = 8; // what a 32-bit value holds
    size_t length = std::wcslen(text);
    size_t taken = 0;
    uint32_t result = 0;
    while (taken < kMaxDigits && taken < length) {
        wchar_t character = text[length - 1 - taken];
        if (!IsHexDigit(character))
            break;
        // Each step to the left weighs four bits more: for "0x1A", A gives 10, then 1 shifted by 4
        // gives 16, and x stops the scan at 26. Eight digits keep the shift at 28 or less.
        result |= static_cast<uint32_t>(HexDigitValue(character)) << (4 * taken);
        ++taken;
    }
    *value = result;
    return taken > 0;
}
