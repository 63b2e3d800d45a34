/*
 * Appends to fixed buffers by measuring the text already there, cutting the addition to the room
 * left and terminating it. StrAppend256 and AppendWide share AppendInto, and StrConcat256 is two
 * appends to an empty local buffer.
 */
#include "FixedStrings.h"

#include <cstring>
#include <cwchar>

namespace kinovane {

namespace {

template <typename Char>
std::size_t TextLength(const Char* text, std::size_t limit) noexcept
{
    std::size_t n = 0;
    while (n < limit && text[n] != Char(0))
        ++n;
    return n;
}

// Appends into a buffer of `size` characters; answers the number copied.
template <typename Char>
std::size_t AppendInto(Char* buffer, std::size_t size, const Char* text, int length) noexcept
{
    // Searching only size - 1 characters makes an unterminated buffer count as full; its last
    // character then becomes the terminator.
    const std::size_t used = TextLength(buffer, size - 1);
    const std::size_t room = size - 1 - used;
    std::size_t wanted = length < 0 ? TextLength(text, room) : std::size_t(length);
    if (wanted > room)
        wanted = room;
    std::size_t copied = 0;
    for (; copied < wanted && text[copied] != Char(0); ++copied)
        buffer[used + copied] = text[copied];
    buffer[used + copied] = Char(0);
    return copied;
}

} // namespace

int StrAppend256(char* buffer, const char* text, int length)
{
    if (!buffer || !text)
        return 0;
    return int(AppendInto(buffer, kFixedTextSize, text, length));
}

void StrConcat256(const char* first, char* result, const char* second)
{
    if (!result)
        return;
    // Joining here first lets result be the same buffer as first or second. A null input adds
    // nothing, and all 256 characters are copied out.
    char joined[kFixedTextSize] = {};
    StrAppend256(joined, first, -1);
    StrAppend256(joined, second, -1);
    std::memcpy(result, joined, kFixedTextSize);
}

int AppendWide(wchar_t* buffer, const wchar_t* text, int length)
{
    if (!buffer)
        return 0;
    if (!text)
        return 0;
    const std::size_t used = TextLength(buffer, kFixedWideSize - 1);
    // A full buffer answers 63 though nothing is appended.
    if (used == kFixedWideSize - 1)
        return int(used);
    return int(AppendInto(buffer, kFixedWideSize, text, length));
}

} // namespace kinovane
