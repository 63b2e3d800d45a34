// A cursor over a block of text in memory that reads tokens by character
// predicates into a second scanner used as the token buffer. The text
// readers of the format plug-ins read a whole file into memory, attach one
// scanner to it full and a second one empty to a fixed token buffer.
#pragma once

#include <cstddef>

// Character predicates: the character as an int, only its low byte counts.
using ScannerPredicate = int (*)(int character);
// 0, tab, line feed, carriage return and space.
int IsSpace(int character) noexcept;
// Everything but the digits and "-".
int IsNotDigitOrMinus(int character) noexcept;
// Everything but carriage return and line feed.
int IsNotLineEnd(int character) noexcept;
// Carriage return and line feed.
int IsLineEnd(int character) noexcept;

class CTextScanner {
public:
    CTextScanner() noexcept = default;
    CTextScanner(const CTextScanner&) = delete;
    CTextScanner& operator=(const CTextScanner&) = delete;
    virtual ~CTextScanner() = default;

    // `full` (its low byte): the buffer holds `size` bytes of text to read;
    // otherwise it is an empty buffer of `size` bytes to write into.
    virtual void Attach(void* buffer, std::size_t size, int full) noexcept;
    // Attaches text only to be read, such as a file's read-only view: Write
    // writes nothing into it.
    void AttachText(const void* text, std::size_t size) noexcept;
    // Drops the text held: cursor and limit back to the start.
    virtual void Rewind() noexcept { cursor_ = limit_ = base_; }
    virtual std::size_t Tell() const noexcept { return std::size_t(cursor_ - base_); }
    // Whence 0 from the start, 1 from the cursor, 2 from the limit. The
    // cursor moves only to a place within the text held; the target
    // relative to the start is returned either way.
    virtual long Seek(long offset, int whence) noexcept;
    virtual std::size_t Remaining() const noexcept { return std::size_t(limit_ - cursor_); }
    // Copies without moving; the number copied.
    virtual std::size_t Peek(void* destination, std::size_t count) const noexcept;
    // The predicate's answer for the character at the cursor; 0 at the limit.
    virtual int PeekChar(ScannerPredicate predicate) const noexcept;
    virtual std::size_t Read(void* destination, std::size_t count) noexcept;
    // Writes at the cursor up to the buffer's end; the text held then ends
    // behind the written bytes. The number written.
    virtual std::size_t Write(const void* source, std::size_t count) noexcept;
    // Advances while the predicate holds; the number skipped.
    virtual std::size_t SkipWhile(ScannerPredicate predicate) noexcept;
    // Advances by at most `count` within the text; the new position.
    virtual std::size_t Skip(std::size_t count) noexcept;
    // Moves up to `count` characters into the other scanner; the number taken.
    virtual std::size_t CopyTo(CTextScanner& other, std::size_t count) noexcept;
    // Passes over the characters for which `predicate` is false, writing them
    // into `token` (emptied first when `clear`, zero-terminated when
    // `terminate`), then, when `skip`, over the run of delimiters behind
    // them. The number of characters consumed, delimiters included. Here and
    // in SkipWhile the line-end predicates above are tested inline, without
    // a call per character: lines are most of what a text reader scans.
    virtual std::size_t ReadUntil(CTextScanner& token, ScannerPredicate predicate, bool skip, bool terminate,
                                  bool clear) noexcept;

    const char* Text() const noexcept { return reinterpret_cast<const char*>(base_); }

private:
    unsigned char* cursor_ = nullptr;
    unsigned char* base_ = nullptr;
    unsigned char* limit_ = nullptr;
    unsigned char* end_ = nullptr;
    bool readOnly_ = false;
};
