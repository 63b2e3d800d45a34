// The text format of a property type: literal text with fields that start
// with "%" and a letter. "%i" and "%h" followed by up to eight hexadecimal
// digits are decimal and hexadecimal fields of the bits of a mask, "%p" and
// "%q" followed by a name are an object's property (editable or shown
// only), and "%" with any other character is the value's own text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kinovane::properties {

enum class TokenKind : std::int16_t {
    Decimal = 0,
    Hexadecimal = 1,
    ValueText = 2,
    Literal = 3,
    EditableProperty = 4,
    DisplayProperty = 6,
};

struct FormatToken {
    std::int32_t index = 0;
    TokenKind kind = TokenKind::Literal;
    std::uint32_t mask = 0;
    std::uint32_t shift = 0; // the lowest set bit of the mask
    // The literal, the mask's digits as written, or the property's name.
    std::wstring text;
    // In what ReadAgainstFormat gives: the text that was read for the token.
    std::wstring read;

    bool IsField() const noexcept { return kind == TokenKind::Decimal || kind == TokenKind::Hexadecimal; }
    bool IsProperty() const noexcept
    {
        return kind == TokenKind::EditableProperty || kind == TokenKind::DisplayProperty;
    }
};

using FormatTokens = std::vector<FormatToken>;

// The tokens of a format; an empty format gives none. A lone "%" at the end
// ends the list. Throws std::bad_alloc.
FormatTokens ParseTextFormat(std::wstring_view format);

// The text of an integer value: literals and the numeric fields, each field
// (value AND mask) shifted right, in decimal or in upper-case hexadecimal
// padded to as many digits as its mask was written with.
std::wstring IntegerText(const FormatTokens& tokens, std::uint32_t value);

// Reads a text against the tokens: one entry, a copy of its value token
// with the text read for it, per value found.
FormatTokens ReadAgainstFormat(const FormatTokens& tokens, std::wstring_view text);

// The integer that read entries give: each numeric field's number shifted
// left, masked and ORed in; other entries count 0.
std::uint32_t IntegerFromEntries(const FormatTokens& entries) noexcept;

} // namespace kinovane::properties
