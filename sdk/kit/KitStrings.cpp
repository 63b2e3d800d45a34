/*
 * Converts, duplicates and copies texts for callers that work with raw pointers and fixed buffers.
 * Inputs pass through View, which settles null, negative and overlong lengths, and nearly all
 * output passes through CopyBounded, which does the cutting and terminating. The functions are
 * noexcept while the conversions build strings that may throw, so those calls catch std::bad_alloc
 * and turn it into null, false or an empty buffer. The folder functions put the same pieces on top
 * of ProgramFolder.
 */
#include "KitStrings.h"

#include "CreateFromDll.h"
#include "TextConversion.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>
#include <string_view>

namespace kinovane::kit {

namespace {

template <class Char>
std::size_t TextLength(const Char* text) noexcept
{
    if constexpr (sizeof(Char) == 1)
        return std::strlen(text);
    else
        return std::wcslen(text);
}

// The text as a view: a null text is empty, a negative length the whole
// text; a length stops early at a terminator inside it.
template <class Char>
std::basic_string_view<Char> View(const Char* text, int length) noexcept
{
    if (!text)
        return {};
    if (length < 0)
        return {text, TextLength(text)};
    std::size_t n = 0;
    // The length is tested before the character, so a text without a terminator is never read
    // beyond the given length.
    while (n < std::size_t(length) && text[n])
        ++n;
    return {text, n};
}

template <class Char>
int CopyBounded(Char* buffer, int size, std::basic_string_view<Char> text) noexcept
{
    if (!buffer || size < 1)
        return 0;
    // One place is kept for the terminator: size 4 and "abcdef" give n = 3 and "abc".
    const std::size_t n = std::min(text.size(), std::size_t(size - 1));
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (n > 0)
        std::memcpy(buffer, text.data(), n * sizeof(Char));
    buffer[n] = 0;
    return int(n);
}

template <class Char>
std::unique_ptr<Char[]> NewText(std::basic_string_view<Char> text) noexcept
{
    // The non-throwing new reports a lack of memory as null, which the callers pass on.
    std::unique_ptr<Char[]> copy(new (std::nothrow) Char[text.size() + 1]);
    if (copy)
        CopyBounded(copy.get(), int(text.size() + 1), text);
    return copy;
}

} // namespace

std::unique_ptr<char[]> WideToAnsiAlloc(const wchar_t* text, int length) noexcept
{
    try {
        const std::string converted = WideToAnsi(View(text, length));
        return NewText(std::string_view(converted));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::unique_ptr<wchar_t[]> AnsiToWideAlloc(const char* text, int length) noexcept
{
    try {
        const std::wstring converted = AnsiToWide(View(text, length));
        return NewText(std::wstring_view(converted));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::unique_ptr<char[]> DupAnsiString(const char* text, int length) noexcept
{
    return NewText(View(text, length));
}

char* WideToAnsiBuf(char* buffer, int size, const wchar_t* text, int length) noexcept
{
    try {
        // The converted temporary lives until the end of the full expression, so the view into it
        // stays valid during the copy.
        CopyBounded(buffer, size, std::string_view(WideToAnsi(View(text, length))));
    } catch (const std::bad_alloc&) {
        CopyBounded(buffer, size, std::string_view());
    }
    return buffer;
}

wchar_t* AnsiToWideBuf(wchar_t* buffer, int size, const char* text, int length) noexcept
{
    // This conversion writes straight to the buffer without CopyBounded, so its test for a missing
    // or empty buffer is made here.
    if (buffer && size >= 1)
        AnsiToWide(View(text, length), buffer, std::size_t(size));
    return buffer;
}

int CopyStringToBuffer(char* buffer, int size, const char* text, int length) noexcept
{
    return CopyBounded(buffer, size, View(text, length));
}

int CopyStringInto(char* buffer, const char* text, int size, int length) noexcept
{
    return CopyBounded(buffer, size, View(text, length));
}

template <class Char, int Capacity>
void CFixedText<Char, Capacity>::Append(const Char* text, int length) noexcept
{
    if (!text || length_ >= Capacity - 1)
        return;
    // The append starts on the old terminator and writes a new one. Adding the copied count keeps
    // length_ at Capacity - 1 or less.
    length_ += CopyBounded(text_ + length_, Capacity - length_, View(text, length));
}

// The member is defined in this source file, so any other character type or capacity needs its own
// line here to link.
template class CFixedText<char, 256>;
template class CFixedText<wchar_t, 1024>;

char* GetModuleFolder(char* buffer, int size) noexcept
{
    // Emptied first, so that each failure below leaves "" behind.
    CopyBounded(buffer, size, std::string_view());
    try {
        const std::string folder = WideToAnsi(ProgramFolder());
        // A folder exactly as long as the buffer is refused too, as its terminator would not fit.
        if (folder.empty() || !buffer || folder.size() >= std::size_t(size))
            return nullptr;
        CopyBounded(buffer, size, std::string_view(folder));
        // The folder ends with its backslash; a trail byte of a double-byte
        // character never stands last.
        return buffer + folder.size() - 1;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool GetProgramFilePath(const char* relativePath, char* buffer, int size) noexcept
{
    try {
        const std::string path = WideToAnsi(ProgramFolder()) + std::string(View(relativePath, -1));
        // The count equals the path's length only when nothing was cut.
        return CopyBounded(buffer, size, std::string_view(path)) == int(path.size());
    } catch (const std::bad_alloc&) {
        CopyBounded(buffer, size, std::string_view());
        return false;
    }
}

} // namespace kinovane::kit
