/*
 * Wraps and compares text byte by byte or through the system's ANSI functions. WrapText copies its
 * input in pieces, putting CR LF in place of the blanks at each break, and leaves the input
 * untouched. Both functions take views and keep no state.
 */
#include "AnsiText.h"

#include <windows.h>

namespace kinovane::uikit {

namespace {
bool IsBlank(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
} // namespace

// For "one two three four" and 5 columns the count is full at the "t" of "two"; the break waits
// for the blank after that word, and counting restarts at "three".
std::string WrapText(std::string_view text, size_t columns)
{
    std::string out;
    // Room for some added line ends; an estimate, not a limit.
    out.reserve(text.size() + text.size() / 16);
    size_t lineStart = 0; // where the not yet emitted text begins
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only the count restarts. The line feed stays in the pending text and is copied with the
        // next piece.
        if (text[i] == '\n') {
            count = 0;
            continue;
        }
        // Zero columns means no wrapping at all.
        if (++count < columns || columns == 0)
            continue;
        size_t blank = i;
        while (blank < text.size() && !IsBlank(text[blank]))
            ++blank;
        size_t word = blank;
        while (word < text.size() && IsBlank(text[word]))
            ++word;
        if (blank >= text.size() || word >= text.size())
            break; // the rest stays unbroken
        out.append(text.substr(lineStart, blank - lineStart));
        out.append("\r\n");
        lineStart = word;
        // The loop's increment then lands on the first character of the next word.
        i = word - 1;
        count = 0;
    }
    out.append(text.substr(lineStart));
    return out;
}

int CompareNoCase(std::string_view a, std::string_view b) noexcept
{
    // The lengths are passed because a view need not end in a null character.
    const int result =
        CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), int(a.size()), b.data(), int(b.size()));
    // CompareStringA answers 1, 2 or 3, and subtracting CSTR_EQUAL (2) gives -1, 0 or 1. Its
    // failure value 0 is returned as 0.
    return result == 0 ? 0 : result - CSTR_EQUAL;
}

} // namespace kinovane::uikit
