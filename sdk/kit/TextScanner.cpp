/*
 * Cuts a block of text in memory into tokens without owning or allocating any memory, so the
 * caller's buffer must outlive the scanner's use of it. Four pointers describe the state, in the
 * order base_, cursor_, limit_, end_: reading stops at limit_, writing at end_. The unsigned
 * differences taken here rely on that order. ReadUntil ties the parts together: RunEnd finds the
 * delimiter, Write stores the token in the second scanner and SkipWhile passes the delimiters.
 */
#include "TextScanner.h"

#include <algorithm>
#include <cstring>

int IsSpace(int character) noexcept
{
    const unsigned char c = static_cast<unsigned char>(character);
    return c == 0 || c == 9 || c == 10 || c == 13 || c == 32;
}

int IsNotDigitOrMinus(int character) noexcept
{
    // A decimal point is not a digit here, so reading "1.5" up to this predicate stops after "1".
    const unsigned char c = static_cast<unsigned char>(character);
    return !((c >= '0' && c <= '9') || c == '-');
}

int IsNotLineEnd(int character) noexcept
{
    const unsigned char c = static_cast<unsigned char>(character);
    return c != 13 && c != 10;
}

int IsLineEnd(int character) noexcept
{
    const unsigned char c = static_cast<unsigned char>(character);
    return c == 13 || c == 10;
}

namespace {

// The first character from `from` whose predicate answer (as a truth value)
// is `stop`, or `limit`; nothing is passed without a predicate.
unsigned char* RunEnd(unsigned char* from, unsigned char* limit, ScannerPredicate predicate, bool stop) noexcept
{
    if (!predicate)
        return from;
    auto lineEnd = [](unsigned char c) { return c == 13 || c == 10; };
    // The predicate is recognised by its address; a wrapper with the same answers takes the
    // general branch below and gives the same result.
    if (predicate == &IsLineEnd) {
        while (from < limit && lineEnd(*from) != stop)
            ++from;
    } else if (predicate == &IsNotLineEnd) {
        // IsNotLineEnd answers the opposite of lineEnd, so the comparison with `stop` is reversed.
        while (from < limit && lineEnd(*from) == stop)
            ++from;
    } else {
        while (from < limit && (predicate(*from) != 0) != stop)
            ++from;
    }
    return from;
}

} // namespace

void CTextScanner::Attach(void* buffer, std::size_t size, int full) noexcept
{
    base_ = cursor_ = static_cast<unsigned char*>(buffer);
    end_ = base_ ? base_ + size : base_;
    // Only the low byte decides: 1 makes the whole buffer readable, while 0x100 leaves it empty.
    limit_ = (full & 0xFF) ? end_ : base_;
    readOnly_ = false;
}

void CTextScanner::AttachText(const void* text, std::size_t size) noexcept
{
    // Only read through: Write refuses to store into it.
    Attach(const_cast<void*>(text), size, 1);
    // Set after Attach, which clears the flag.
    readOnly_ = true;
}

long CTextScanner::Seek(long offset, int whence) noexcept
{
    long target = offset;
    if (whence == 1)
        target = long(cursor_ - base_) + offset;
    else if (whence == 2)
        target = long(limit_ - base_) + offset;
    if (target >= 0 && target <= long(limit_ - base_))
        cursor_ = base_ + target;
    return target;
}

std::size_t CTextScanner::Peek(void* destination, std::size_t count) const noexcept
{
    // A null destination gives 0, and since Read advances by this result it then does not move
    // either.
    const std::size_t n = std::min(count, std::size_t(limit_ - cursor_));
    if (n && destination)
        std::memcpy(destination, cursor_, n);
    return destination ? n : 0;
}

int CTextScanner::PeekChar(ScannerPredicate predicate) const noexcept
{
    return cursor_ < limit_ && predicate ? predicate(*cursor_) : 0;
}

std::size_t CTextScanner::Read(void* destination, std::size_t count) noexcept
{
    const std::size_t n = Peek(destination, count);
    cursor_ += n;
    return n;
}

std::size_t CTextScanner::Write(const void* source, std::size_t count) noexcept
{
    if (!source || readOnly_)
        return 0;
    // The room is measured to end_, not to limit_, so a write may go past the text held so far.
    const std::size_t n = std::min(count, std::size_t(end_ - cursor_));
    if (n)
        std::memmove(cursor_, source, n);
    cursor_ += n;
    // Writing in the middle drops what lay behind: after one byte written at position 1 of a
    // five-byte text, two bytes remain.
    limit_ = cursor_;
    return n;
}

std::size_t CTextScanner::SkipWhile(ScannerPredicate predicate) noexcept
{
    const unsigned char* start = cursor_;
    cursor_ = RunEnd(cursor_, limit_, predicate, false);
    return std::size_t(cursor_ - start);
}

std::size_t CTextScanner::Skip(std::size_t count) noexcept
{
    cursor_ += std::min(count, std::size_t(limit_ - cursor_));
    return Tell();
}

std::size_t CTextScanner::CopyTo(CTextScanner& other, std::size_t count) noexcept
{
    const std::size_t n = std::min(count, std::size_t(limit_ - cursor_));
    // The source advances by n even when the other scanner has room for fewer.
    other.Write(cursor_, n);
    cursor_ += n;
    return n;
}

std::size_t CTextScanner::ReadUntil(CTextScanner& token, ScannerPredicate predicate, bool skip, bool terminate,
                                    bool clear) noexcept
{
    if (clear)
        token.Rewind();
    const unsigned char* start = cursor_;
    cursor_ = RunEnd(cursor_, limit_, predicate, true);
    std::size_t consumed = std::size_t(cursor_ - start);
    // A token longer than its buffer is cut there; the source moves on all the same.
    token.Write(start, consumed);
    // With a four-byte token buffer, "abcdefghij" is stored as "abcd"; the zero finds no room and
    // replaces the "d", leaving "abc". When it does fit, the zero counts as part of the text the
    // token scanner holds.
    if (terminate) {
        const char zero = 0;
        // A full token buffer gives up its last character so that its text
        // always ends: the readers hand it to atof and atoi.
        if (!token.Write(&zero, 1) && token.cursor_ > token.base_)
            token.cursor_[-1] = 0;
    }
    if (skip)
        consumed += SkipWhile(predicate);
    return consumed;
}
