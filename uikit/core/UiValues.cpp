/*
 * Turns the text of markup attributes into typed values and back. Parse writes the public value
 * field and Format prints it; both answer 0 for success and 1 for failure, and only the colour
 * parser can refuse its text. Enum and flag values look names up in a table they point to but do
 * not copy, so the table must outlive them. Name comparison goes through one helper that takes a
 * length, which lets a token be matched inside a longer string.
 */
#include "UiValues.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kinovane {

namespace {

int ToLowerAscii(int c)
{
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

// The length test comes first, so a prefix such as "bord" does not match "border", and `a` needs
// no terminator after its last character.
bool NameEqualsN(const char* a, std::size_t length, const char* name)
{
    if (std::strlen(name) != length)
        return false;
    for (std::size_t i = 0; i < length; ++i)
        if (ToLowerAscii(static_cast<unsigned char>(a[i])) != ToLowerAscii(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0; // anything else counts as 0
}

} // namespace

bool UiNameEquals(const char* a, const char* b)
{
    a = a ? a : "";
    b = b ? b : "";
    return NameEqualsN(a, std::strlen(a), b);
}

void UiCopyText(const std::string& text, char* buffer, std::size_t size)
{
    if (!buffer || size < 1)
        return;
    const std::size_t length = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

int CUiSizeValue::Parse(const char* text)
{
    text = text ? text : "";
    value = std::atoi(text);
    percent = std::strchr(text, '%') != nullptr;
    return 0;
}

int CUiSizeValue::Format(char* buffer, std::size_t size) const
{
    if (!buffer || size == 0)
        return 1;
    const int written = std::snprintf(buffer, size, "%d%s", value, percent ? "%" : "");
    // snprintf answers the length it wanted to write: "40%" needs 3 characters, so a size of 2
    // gives 1 and leaves "4" in the buffer.
    return (written < 0 || std::size_t(written) >= size) ? 1 : 0;
}

int CUiSizeValue::Resolve(int extent) const
{
    if (!percent)
        return value;
    // The factor is held in single precision, slightly below one hundredth, so
    // exact halves round down: 50% of 3 gives 1.
    const float hundredth = 0.01f;
    // Long double keeps the shortfall of the factor: 50 x 0.01f x 3 is just under 1.5, adding 0.5
    // stays under 2, and the cast cuts it to 1. In float, 50 x 0.01f would round to 0.5 and the
    // result would be 2.
    return int(static_cast<long double>(value) * hundredth * extent + 0.5L);
}

int CUiBoolValue::Parse(const char* text)
{
    value = UiNameEquals(text, "true");
    return 0;
}

int CUiBoolValue::Format(char* buffer, std::size_t size) const
{
    if (!buffer || size < 6)
        return 1;
    std::strcpy(buffer, value ? "true" : "false");
    return 0;
}

int CUiColorValue::Parse(const char* text)
{
    if (!text || text[0] != '#')
        return 1;
    UiColor result = 0;
    // Each digit moves the earlier ones up by four bits, so eight digits fill 32 bits. Short forms
    // are not widened: "#f00" gives 0xF00.
    for (int i = 1; i <= 8 && text[i]; ++i)
        result = result * 16 + UiColor(HexDigit(text[i]));
    value = result;
    return 0;
}

int CUiColorValue::Format(char* buffer, std::size_t size) const
{
    if (!buffer || size < 8)
        return 1;
    // Six digits are a minimum, not a limit: 0x80000005 prints eight and needs 10 bytes, so the
    // length is checked again afterwards.
    const int written = std::snprintf(buffer, size, "%s%06X", "#", unsigned(value));
    return (written < 0 || std::size_t(written) >= size) ? 1 : 0;
}

int CUiEnumValue::Parse(const char* text)
{
    value = 0;
    text = text ? text : "";
    const std::size_t length = std::strlen(text);
    // The first matching entry wins, here and in Format, so of two names with one value the
    // earlier is printed.
    for (std::size_t i = 0; i < count_; ++i)
        if (NameEqualsN(text, length, names_[i].name)) {
            value = std::int16_t(names_[i].value);
            break;
        }
    return 0;
}

int CUiEnumValue::Format(char* buffer, std::size_t size) const
{
    for (std::size_t i = 0; i < count_; ++i)
        if (names_[i].value == value) {
            const std::size_t length = std::strlen(names_[i].name);
            if (!buffer || length + 1 > size)
                return 1;
            std::memcpy(buffer, names_[i].name, length + 1);
            return 0;
        }
    return 0; // a value without a name leaves the buffer as it was
}

int CUiFlagsValue::Parse(const char* text)
{
    value = 0;
    text = text ? text : "";
    const char* token = text;
    for (;;) {
        const char* end = std::strchr(token, '|');
        const std::size_t length = end ? std::size_t(end - token) : std::strlen(token);
        // There is no break: each entry with this name adds its bits, and a repeated name changes
        // nothing. Blanks around a name count as part of it.
        for (std::size_t i = 0; i < count_; ++i)
            if (NameEqualsN(token, length, names_[i].name))
                value |= std::uint32_t(names_[i].value);
        if (!end)
            break;
        token = end + 1;
    }
    return 0;
}

int CUiFlagsValue::Format(char* buffer, std::size_t size) const
{
    if (!buffer || size == 0)
        return 1;
    std::size_t used = 0;
    buffer[0] = '\0';
    for (std::size_t i = 0; i < count_; ++i) {
        const std::uint32_t bits = std::uint32_t(names_[i].value);
        // A name of several bits needs them all, and an entry with value 0 always passes.
        if ((value & bits) != bits)
            continue;
        const std::size_t length = std::strlen(names_[i].name) + (used ? 1 : 0);
        // With "border" written (used 6), "|popup" needs 6 more and the terminator 1, so 13 bytes;
        // a smaller buffer keeps "border" and the answer is 1.
        if (used + length + 1 > size)
            return 1;
        if (used)
            buffer[used++] = '|';
        std::strcpy(buffer + used, names_[i].name);
        used = std::strlen(buffer);
    }
    return 0;
}

int CUiTextValue::Parse(const char* text)
{
    value = text ? text : "";
    return 0;
}

int CUiTextValue::Format(char* buffer, std::size_t size) const
{
    if (!buffer || size == 0)
        return 1;
    UiCopyText(value, buffer, size);
    return 0;
}

int CUiIntValue::Parse(const char* text)
{
    value = std::atoi(text ? text : "");
    return 0;
}

int CUiIntValue::Format(char* buffer, std::size_t size) const
{
    if (!buffer || size < 16)
        return 1;
    // The flag affects printing only: -1 comes out as 4294967295, while Parse reads both kinds
    // alike.
    if (unsigned_)
        std::snprintf(buffer, size, "%u", unsigned(value));
    else
        std::snprintf(buffer, size, "%d", value);
    return 0;
}

int CUiShortValue::Parse(const char* text)
{
    // The cast keeps the low 16 bits: 70000 becomes 70000 - 65536 = 4464.
    value = std::int16_t(std::atoi(text ? text : ""));
    return 0;
}

int CUiShortValue::Format(char* buffer, std::size_t size) const
{
    if (!buffer || size < 16)
        return 1;
    std::snprintf(buffer, size, "%d", int(value));
    return 0;
}

} // namespace kinovane
