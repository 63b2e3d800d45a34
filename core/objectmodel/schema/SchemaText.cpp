/*
 * Turns the short texts of schema XML into values that can be compared or stored, and GUIDs back
 * into text. The functions share no state and do not call one another, so they can be used in any
 * order. Malformed GUID text is reported through the result, whereas a number simply ends at the
 * first character that does not fit.
 */
#include "schema/SchemaText.h"

#include <objbase.h>

#include <cctype>

namespace kinovane {

int CompareVersions(std::string_view a, std::string_view b) noexcept
{
    auto fold = [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : static_cast<unsigned char>(c);
    };
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    // The first difference decides: "0.10" against "0.9" ends at index 2 with '1' < '9' and gives
    // -1.
    for (size_t i = 0; i < common; ++i)
        if (fold(a[i]) != fold(b[i]))
            return fold(a[i]) < fold(b[i]) ? -1 : 1;
    // With an equal beginning the shorter text is older, so "1.2" comes before "1.2.1".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool ParseGuidText(std::string_view text, GUID& guid) noexcept
{
    // Checked here so that IIDFromString sees nothing but the registry form.
    constexpr size_t kLength = 38;
    if (text.size() != kLength || text.front() != '{' || text.back() != '}')
        return false;
    wchar_t wide[kLength + 1];
    for (size_t i = 0; i < kLength; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Positions count the opening brace as 0, so the dashes follow groups of 8, 4, 4 and 4
        // digits.
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        const bool inside = i > 0 && i < kLength - 1;
        if (inside && (dash ? c != '-' : !isxdigit(c)))
            return false;
        wide[i] = wchar_t(c);
    }
    wide[kLength] = L'\0';
    return SUCCEEDED(IIDFromString(wide, &guid));
}

std::wstring FormatGuid(const GUID& guid)
{
    wchar_t text[64] = {};
    StringFromGUID2(guid, text, 64);
    return text;
}

DWORD ParseSchemaNumber(std::string_view text) noexcept
{
    DWORD value = 0;
    if (text.size() >= 2 && text[0] == '0' && text[1] == 'x') {
        for (char c : text.substr(2)) {
            const int digit = (c >= '0' && c <= '9')   ? c - '0'
                              : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                              : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                       : -1;
            if (digit < 0)
                break;
            // Unsigned arithmetic wraps, so of more than eight digits the last eight remain.
            value = value * 16 + DWORD(digit);
        }
        return value;
    }
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + DWORD(c - '0');
    }
    return value;
}

} // namespace kinovane
