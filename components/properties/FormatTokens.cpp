/*
 * Turns a format string into tokens, prints a 32-bit value through them and reads edited text
 * back. ParseTextFormat builds the list that both IntegerText and ReadAgainstFormat walk, and
 * IntegerFromEntries joins the pieces read into one value. A field's hexadecimal digits are its
 * bit mask, and the mask's trailing zeros give its shift. Nothing is kept between calls, so the
 * tokens carry all that the later steps need.
 */
#include "FormatTokens.h"

#include <bit>
#include <cwchar>

namespace kinovane::properties {
namespace {

bool IsHexDigit(wchar_t c) noexcept
{
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

// Expects a character that IsHexDigit accepts; anything else falls through to the last line and
// gives a meaningless number.
std::uint32_t HexDigitValue(wchar_t c) noexcept
{
    if (c >= L'0' && c <= L'9')
        return std::uint32_t(c - L'0');
    if (c >= L'a' && c <= L'f')
        return std::uint32_t(c - L'a' + 10);
    return std::uint32_t(c - L'A' + 10);
}

// The dot counts as part of a name, so "%pFont.Name" is one token, while a blank or comma ends the
// name and starts a literal.
bool IsNameCharacter(wchar_t c) noexcept
{
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'.';
}

bool IsBlank(wchar_t c) noexcept
{
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r';
}

// Only these lower-case letters are special. Any other character after the percent sign, a second
// percent sign included, gives ValueText.
TokenKind KindOfLetter(wchar_t letter) noexcept
{
    switch (letter) {
    case L'i':
        return TokenKind::Decimal;
    case L'h':
        return TokenKind::Hexadecimal;
    case L'p':
        return TokenKind::EditableProperty;
    case L'q':
        return TokenKind::DisplayProperty;
    default:
        return TokenKind::ValueText;
    }
}

// An unsigned decimal number read from the start of the text, wrapping as
// the 32-bit arithmetic of the fields does.
std::uint32_t DecimalOf(std::wstring_view digits) noexcept
{
    std::uint32_t number = 0;
    for (wchar_t c : digits) {
        if (c < L'0' || c > L'9')
            break;
        number = number * 10 + std::uint32_t(c - L'0');
    }
    return number;
}

// The number of the last (at most eight) hexadecimal digits.
std::uint32_t HexadecimalOf(std::wstring_view digits) noexcept
{
    // Keeps the low 32 bits of a longer entry: "123456789" is read as 0x23456789.
    if (digits.size() > 8)
        digits.remove_prefix(digits.size() - 8);
    std::uint32_t number = 0;
    for (wchar_t c : digits)
        number = (number << 4) | HexDigitValue(c);
    return number;
}

} // namespace

FormatTokens ParseTextFormat(std::wstring_view format)
{
    FormatTokens tokens;
    std::size_t at = 0;
    while (at < format.size()) {
        FormatToken token;
        token.index = std::int32_t(tokens.size());
        if (format[at] == L'%') {
            // A lone percent sign at the very end produces no token.
            if (at + 1 >= format.size())
                break;
            token.kind = KindOfLetter(format[at + 1]);
            at += 2;
            if (token.IsField()) {
                const std::size_t start = at;
                // At most eight digits belong to the mask. In "%iFFcd" the letters c and d join
                // it, giving 0xFFCD; writing all eight digits, as in "%i000000FFcd", leaves "cd"
                // as literal text.
                while (at < format.size() && at - start < 8 && IsHexDigit(format[at]))
                    ++at;
                token.text.assign(format.substr(start, at - start));
                token.mask = HexadecimalOf(token.text);
                // Mask 0xFF00 gives shift 8. A zero mask would count 32 zeros, and shifting a
                // 32-bit number by 32 is undefined, so it gets shift 0.
                token.shift = token.mask ? std::uint32_t(std::countr_zero(token.mask)) : 0;
            } else if (token.IsProperty()) {
                const std::size_t start = at;
                while (at < format.size() && IsNameCharacter(format[at]))
                    ++at;
                token.text.assign(format.substr(start, at - start));
            }
        } else {
            const std::size_t end = std::min(format.find(L'%', at), format.size());
            token.text.assign(format.substr(at, end - at));
            at = end;
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// Literals are copied and fields printed; tokens of other kinds add nothing. With "%i000000FF,
// %i0000FF00" the value 0x220C gives "12, 34".
std::wstring IntegerText(const FormatTokens& tokens, std::uint32_t value)
{
    std::wstring text;
    for (const FormatToken& token : tokens) {
        if (token.kind == TokenKind::Literal) {
            text += token.text;
        } else if (token.IsField()) {
            const std::uint32_t field = (value & token.mask) >> token.shift;
            // Ten decimal digits are the longest result, so 16 characters suffice. Hexadecimal
            // fields are padded to as many digits as their mask was written with.
            wchar_t number[16];
            if (token.kind == TokenKind::Decimal)
                swprintf(number, 16, L"%u", field);
            else
                swprintf(number, 16, L"%0*X", int(token.text.size()), field);
            text += number;
        }
    }
    return text;
}

// Works from literal to literal, taking one value between each pair. It is lenient: text that
// departs from the format yields fewer entries, not an error.
FormatTokens ReadAgainstFormat(const FormatTokens& tokens, std::wstring_view text)
{
    FormatTokens entries;
    const std::size_t count = tokens.size();
    const FormatToken* literalBefore = count > 0 && tokens[0].kind == TokenKind::Literal ? &tokens[0] : nullptr;
    std::size_t i = 0;
    std::size_t at = 0;
    while (i < count && at < text.size()) {
        std::size_t j = i + 1;
        while (j < count && tokens[j].kind != TokenKind::Literal)
            ++j;
        // Value tokens with no literal between them form one run, and only the last of the run is
        // read.
        const FormatToken& valueToken = tokens[j - 1];
        const FormatToken* literalAfter = j < count ? &tokens[j] : nullptr;
        std::wstring skip = literalBefore ? literalBefore->text : std::wstring();
        std::size_t end = at;
        // A property's value is what stands between quotes. Without an opening quote it starts at
        // the current position, and without a closing one it runs to the end of the text.
        if (valueToken.IsProperty()) {
            if (const std::size_t quote = text.find(L'"', at); quote != std::wstring_view::npos)
                at = quote + 1;
            end = std::min(text.find(L'"', at), text.size());
        } else {
            // If the whole literal is found, reading resumes behind it. Otherwise its characters
            // are skipped singly: for the literal ", " and the text "12,34", the comma is passed
            // over and 34 is read. Hexadecimal digits are never skipped, since they may begin the
            // value.
            if (const std::size_t found = text.find(skip, at); found != std::wstring_view::npos) {
                at = found + skip.size();
                skip.clear();
            }
            while (at < text.size() &&
                   (IsBlank(text[at]) || (skip.find(text[at]) != std::wstring::npos && !IsHexDigit(text[at]))))
                ++at;
            end = at;
            while (end < text.size() && IsHexDigit(text[end]))
                ++end;
        }
        // An empty value adds no entry, so positions here may differ from those in the format; the
        // copied index still names the original token.
        if (end > at) {
            FormatToken entry = valueToken;
            entry.read.assign(text.substr(at, end - at));
            entries.push_back(std::move(entry));
        }
        at = end;
        // Steps over the closing quote, which the next property would otherwise take for its
        // opening one.
        if (at < text.size() && text[at] == L'"')
            ++at;
        literalBefore = literalAfter;
        i = j;
    }
    return entries;
}

// Fields without an entry stay zero, and property entries contribute nothing.
std::uint32_t IntegerFromEntries(const FormatTokens& entries) noexcept
{
    std::uint32_t value = 0;
    for (const FormatToken& entry : entries) {
        std::uint32_t number = 0;
        if (entry.kind == TokenKind::Decimal)
            number = DecimalOf(entry.read);
        else if (entry.kind == TokenKind::Hexadecimal)
            number = HexadecimalOf(entry.read);
        // Masking after the shift keeps a number too large for its field out of its neighbours:
        // 300 under mask 0xFF becomes 44.
        value |= (number << entry.shift) & entry.mask;
    }
    return value;
}

} // namespace kinovane::properties
