/*
 * Converts UTF-16 input to UTF-8 for the tolerant mode. Utf16ToUtf8 settles the byte order from
 * the first two bytes, joins surrogate pairs and passes each code point to AppendUtf8, which picks
 * the sequence length by range.
 */
#include "XmlUtf.h"

#include <cstdint>

void AppendUtf8(std::string& text, char32_t code)
{
    if (code < 0x80) {
        text.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        text.push_back(static_cast<char>(0xC0 | (code >> 6)));
        text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        text.push_back(static_cast<char>(0xE0 | (code >> 12)));
        text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        text.push_back(static_cast<char>(0xF0 | (code >> 18)));
        text.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

bool Utf16ToUtf8(const char* bytes, std::size_t length, std::vector<char>& utf8)
{
    if (!bytes || length < 2)
        return false;
    const auto* in = reinterpret_cast<const std::uint8_t*>(bytes);
    bool bigEndian;
    std::size_t at = 0;
    if (in[0] == 0xFF && in[1] == 0xFE) {
        bigEndian = false, at = 2;
    } else if (in[0] == 0xFE && in[1] == 0xFF) {
        bigEndian = true, at = 2;
    } else if (in[0] == '<' && in[1] == 0) {
        // Here the position stays 0, since '<' is part of the text, unlike a mark.
        bigEndian = false;
    } else if (in[0] == 0 && in[1] == '<') {
        bigEndian = true;
    } else {
        return false;
    }
    auto unitAt = [&](std::size_t i) -> char32_t {
        return bigEndian ? char32_t(in[i] << 8 | in[i + 1]) : char32_t(in[i + 1] << 8 | in[i]);
    };
    std::string text;
    text.reserve(length / 2);
    // The position never passes the length, so the unsigned subtraction cannot wrap.
    while (length - at >= 2) {
        char32_t code = unitAt(at);
        at += 2;
        // The length is tested before the second unit is read, so a high surrogate at the end
        // falls to the branch below.
        if (code >= 0xD800 && code <= 0xDBFF && length - at >= 2 && unitAt(at) >= 0xDC00 && unitAt(at) <= 0xDFFF) {
            // For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (unitAt(at) - 0xDC00);
            at += 2;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        AppendUtf8(text, code);
    }
    utf8.assign(text.begin(), text.end());
    return true;
}
