/*
 * Converts between ANSI text and numeric VARIANTs without a locale, and compares two values of one
 * type. Reading an integer collects 32 bits and then cuts them to the type, while floating types
 * go through ParseCNumberPrefix. Writing picks the VARIANT member by vt and passes it to one of
 * two helpers built on std::to_chars. No state is shared, so calls may come in any order.
 */
#include "NumericText.h"
#include "TextToFloat.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace kinovane::datatypes {

namespace {

// The range from '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage return.
bool IsCSpace(char character) noexcept
{
    return character == ' ' || (character >= '\t' && character <= '\r');
}

// Beyond the range of a float the C library gives an infinity; converting
// such a double to float is undefined, so it is spelt out.
float NarrowToFloat(double value) noexcept
{
    // 1e39 lies above the largest float, about 3.4e38, and becomes infinity. A NaN fails this
    // comparison and goes through the cast as a NaN.
    if (std::fabs(value) > std::numeric_limits<float>::max())
        return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

template <typename Number>
std::string DecimalText(Number value)
{
    // The longest 32-bit number, -2147483648, takes 11 characters, so the buffer cannot run out
    // for them. to_chars writes no terminating null; written.ptr marks the end.
    char buffer[24];
    std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, written.ptr);
}

// printf's "%G" (six significant digits) without printf's dependence on the
// C library's locale: to_chars writes the same digits with a point.
std::string GeneralText(double value)
{
    char buffer[64];
    std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    std::string text(buffer, written.ptr);
    // to_chars writes the exponent with a small "e", where "%G" has a capital one. The cast to
    // unsigned char is needed because toupper is undefined for negative values.
    for (char& character : text)
        character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
    return text;
}

} // namespace

uint32_t ReadDecimalModulo(std::string_view text) noexcept
{
    size_t at = 0;
    while (at < text.size() && IsCSpace(text[at]))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        ++at;
    }
    uint32_t value = 0;
    // Unsigned arithmetic wraps by definition: 4294967298 ends as 2.
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        value = value * 10u + static_cast<uint32_t>(text[at] - '0');
    // Negation wraps too, so "-1" gives 4294967295, which is -1 once it is cast to a signed type.
    return negative ? 0u - value : value;
}

void ParseNumericText(VARTYPE type, const std::string& text, VARIANT& result) noexcept
{
    VariantInit(&result);
    result.vt = type;
    const uint32_t bits = ReadDecimalModulo(text);
    switch (type) {
    case VT_R4:
        result.fltVal = NarrowToFloat(ParseCNumberPrefix(text.c_str()));
        break;
    case VT_R8:
        result.dblVal = ParseCNumberPrefix(text.c_str());
        break;
    case VT_I1:
        // Text "200" has the low byte 0xC8, which is -56. The step through int8_t makes the cut to
        // 8 signed bits explicit.
        result.cVal = static_cast<CHAR>(static_cast<int8_t>(bits));
        break;
    case VT_UI1:
        result.bVal = static_cast<BYTE>(bits);
        break;
    case VT_I2:
        result.iVal = static_cast<SHORT>(bits);
        break;
    case VT_UI2:
        result.uiVal = static_cast<USHORT>(bits);
        break;
    case VT_I4:
        result.lVal = static_cast<LONG>(bits);
        break;
    case VT_UI4:
        result.ulVal = bits;
        break;
    case VT_INT:
        result.intVal = static_cast<INT>(bits);
        break;
    case VT_UINT:
        result.uintVal = bits;
        break;
    default:
        // A type without a case holds no number, so the result is handed back as empty.
        result.vt = VT_EMPTY;
        break;
    }
}

std::string FormatNumericText(const VARIANT& value)
{
    switch (value.vt) {
    case VT_R4:
        return GeneralText(value.fltVal);
    case VT_R8:
        return GeneralText(value.dblVal);
    case VT_I1:
        return DecimalText(static_cast<int>(static_cast<int8_t>(value.cVal)));
    case VT_UI1:
        return DecimalText(static_cast<unsigned>(value.bVal));
    case VT_I2:
        return DecimalText(value.iVal);
    case VT_UI2:
        return DecimalText(value.uiVal);
    case VT_I4:
        return DecimalText(value.lVal);
    case VT_UI4:
        // 4294967295 is written as -1. ReadDecimalModulo turns that text back into the same 32
        // bits.
        return DecimalText(static_cast<int32_t>(value.ulVal));
    case VT_INT:
        return DecimalText(value.intVal);
    case VT_UINT:
        return DecimalText(static_cast<int32_t>(value.uintVal));
    default:
        return {};
    }
}

bool NumericLess(const VARIANT& a, const VARIANT& b) noexcept
{
    // Only a's type is looked at, and b is read through the same member, so a b of another type
    // would be misread.
    switch (a.vt) {
    case VT_R4:
        return a.fltVal < b.fltVal;
    case VT_R8:
        return a.dblVal < b.dblVal;
    case VT_I1:
        // Whether plain char is signed depends on the compiler; int8_t keeps -20 below -10 either
        // way.
        return static_cast<int8_t>(a.cVal) < static_cast<int8_t>(b.cVal);
    case VT_UI1:
        return a.bVal < b.bVal;
    case VT_I2:
        return a.iVal < b.iVal;
    case VT_UI2:
        return a.uiVal < b.uiVal;
    case VT_I4:
        return a.lVal < b.lVal;
    case VT_UI4:
        return a.ulVal < b.ulVal;
    case VT_INT:
        return a.intVal < b.intVal;
    case VT_UINT:
        return a.uintVal < b.uintVal;
    default:
        return false;
    }
}

} // namespace kinovane::datatypes
