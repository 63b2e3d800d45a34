/*
 * Does the byte-level work on one line of text: measuring it with and without its final CR LF,
 * replacing, inserting and deleting bytes, and searching. Edits that alter the text end in
 * Changed(), which drops the cached pixel width, and a new edit must do the same. Find tests
 * candidate columns with memcmp or with EqualNoCase, which compares through a table of upper-case
 * bytes built on first use. Columns and lengths count bytes, not characters.
 */
#include "TextLine.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace kinovane::editor {

int CEditLine::Length(bool withTerminator) const noexcept
{
    const int length = static_cast<int>(text_.size());
    if (withTerminator)
        return length;
    return HasTerminator() ? length - 2 : length;
}

bool CEditLine::HasTerminator() const noexcept
{
    const size_t n = text_.size();
    return n >= 2 && text_[n - 2] == '\r' && text_[n - 1] == '\n';
}

bool CEditLine::SetText(const char* bytes, int count) noexcept
{
    try {
        // The new text is built apart and swapped in, so a failed allocation leaves the old text
        // untouched.
        std::string replacement;
        replacement.reserve(static_cast<size_t>(count) + 32);
        replacement.assign(bytes, static_cast<size_t>(count));
        text_.swap(replacement);
    } catch (const std::bad_alloc&) {
        return false;
    }
    Changed();
    return true;
}

bool CEditLine::InsertAt(const char* bytes, int count, int column) noexcept
{
    if (count <= 0)
        return true;
    // A negative column inserts at the start; one past the end appends after the terminator.
    column = std::clamp(column, 0, Length(true));
    try {
        // Spare room, so that typing does not reallocate on every key.
        if (text_.size() + count >= text_.capacity())
            text_.reserve(text_.size() + count + 32);
        text_.insert(static_cast<size_t>(column), bytes, static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        return false;
    }
    Changed();
    return true;
}

void CEditLine::DeleteRange(int from, int to) noexcept
{
    const int length = Length(true);
    if (length == 0)
        return;
    // On "ab\r\n" a range of 1 to -1 leaves "a" with no line break. Joining the next line is left
    // to the caller.
    if (to < 0 || to > length)
        to = length;
    from = std::clamp(from, 0, length);
    if (from >= to)
        return;
    text_.erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
    Changed();
}

int CEditLine::Find(const char* pattern, int n, int from, int to, int flags) const noexcept
{
    if (!pattern || n <= 0)
        return -1;
    const int visible = Length(false);
    if (from < 0)
        from = visible;
    if (to < 0)
        to = visible;
    const char* text = text_.c_str();
    const int length = Length(true);
    auto matches = [&](int column) {
        // The bound is the stored length, so the comparison never reads past the text, and the
        // byte after a match is at worst the closing NUL.
        if (column < 0 || column + n > length)
            return false;
        const bool equal =
            (flags & 2) ? memcmp(text + column, pattern, n) == 0 : EqualNoCase(text + column, pattern, n);
        if (!equal)
            return false;
        if (flags & 4) {
            // The byte after a match at the end of the text is its terminating NUL.
            if (!IsWordSeparator(static_cast<unsigned char>(text[column + n])))
                return false;
            if (column > 0 && !IsWordSeparator(static_cast<unsigned char>(text[column - 1])))
                return false;
        }
        return true;
    };
    if (!(flags & 1)) {
        if (to - from < n)
            return -1;
        for (int column = from; column <= to - n; ++column)
            if (matches(column))
                return column;
        return -1;
    }
    if (from - to < n)
        return -1;
    // Going backward, a match must end at or before `from`; column 0 is tried apart below. In "ab
    // ab" with from 5 and to 0 the columns tried are 3, 2, 1 and then 0.
    for (int column = from - n; column >= to + 1; --column)
        if (matches(column))
            return column;
    if (to == 0 && matches(0))
        return 0;
    return -1;
}

void CEditLine::Clear() noexcept
{
    colourRuns.clear();
    wordRuns.clear();
    highlights.clear();
    markers.clear();
    // The swap also frees the buffer, which clear() would keep.
    std::string().swap(text_);
    recolour = false;
    colourStamp = 0;
    cachedExtent = -1;
}

namespace {

// Upper case of every single byte of the ANSI code page, computed once.
struct UpperTable {
    unsigned char upper[256];
    bool lead[256];
    UpperTable() noexcept
    {
        for (int c = 0; c < 256; ++c) {
            char byte = static_cast<char>(c);
            if (c != 0)
                CharUpperBuffA(&byte, 1);
            upper[c] = static_cast<unsigned char>(byte);
            lead[c] = IsDBCSLeadByte(static_cast<BYTE>(c)) != FALSE;
        }
    }
};

const UpperTable& Table() noexcept
{
    static const UpperTable table;
    return table;
}

} // namespace

unsigned char UpperByte(unsigned char c) noexcept
{
    return Table().upper[c];
}

int CompareNoCase(const char* a, int na, const char* b, int nb) noexcept
{
    const UpperTable& table = Table();
    const int n = std::min(na, nb);
    bool trail = false; // the second byte of a double-byte character compares as it is
    for (int i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        const unsigned char ua = trail ? ca : table.upper[ca];
        const unsigned char ub = trail ? cb : table.upper[cb];
        if (ua != ub)
            return ua < ub ? -1 : 1;
        // A lead byte makes the next byte a trail byte. A trail byte never starts another pair,
        // even when its value is also a lead byte's.
        trail = !trail && table.lead[ca];
    }
    // Equal up to the shorter length, the shorter text sorts first: "ab" comes before "abc".
    return na == nb ? 0 : (na < nb ? -1 : 1);
}

bool EqualNoCase(const char* a, const char* b, int n) noexcept
{
    return CompareNoCase(a, n, b, n) == 0;
}

} // namespace kinovane::editor
