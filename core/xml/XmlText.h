// Byte-level text rules shared by the XML reader and the element lookups.
#pragma once

#include <string_view>

// The bytes that separate names and attributes: tab, line feed, carriage return, space.
constexpr bool IsXmlWhitespace(unsigned char byte)
{
    return byte == 9 || byte == 10 || byte == 13 || byte == 32;
}

// Tags and attribute names are looked up without regard to case. The text is
// 8-bit in whatever code page the file was written in, so only the ASCII
// letters are folded; other bytes must match exactly.
constexpr bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}
