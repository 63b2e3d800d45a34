// Character-set work of the XML reader's tolerant mode: files written by
// other programs come as UTF-8 or UTF-16 and name characters by number.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Appends the code point as UTF-8 (one to four bytes).
void AppendUtf8(std::string& text, char32_t code);

// When the bytes are UTF-16 (a byte-order mark in either order, or a first
// character '<' written in two bytes), writes them to `utf8` and answers
// true; a pair of surrogates makes one character, a lone surrogate U+FFFD and
// an odd last byte is dropped. False, with `utf8` untouched, for anything else.
bool Utf16ToUtf8(const char* bytes, std::size_t length, std::vector<char>& utf8);
