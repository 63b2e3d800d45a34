/*
 * Implements a stream of fixed length over the caller's buffer, where reads and writes share one
 * position and are cut to the bytes remaining.
 */
#include "MemoryByteSource.h"

#include <algorithm>
#include <cstring>

// A null buffer gets length 0 whatever was passed, so reads and writes find nothing remaining and
// never touch the pointer.
CMemoryByteSource::CMemoryByteSource(void* buffer, std::size_t length)
    : start_(static_cast<const unsigned char*>(buffer)), writable_(static_cast<unsigned char*>(buffer)),
      length_(buffer ? length : 0)
{
}

CMemoryByteSource::CMemoryByteSource(const void* buffer, std::size_t length)
    : start_(static_cast<const unsigned char*>(buffer)), writable_(nullptr), length_(buffer ? length : 0)
{
}

int CMemoryByteSource::Seek(std::ptrdiff_t offset, int origin)
{
    return SeekWithinBounds(current_, length_, offset, origin);
}

std::size_t CMemoryByteSource::Tell() const
{
    return current_;
}

std::size_t CMemoryByteSource::Read(void* buffer, std::size_t count)
{
    count = std::min(count, Remaining());
    if (count == 0)
        return 0;
    std::memcpy(buffer, start_ + current_, count);
    current_ += count;
    return count;
}

std::size_t CMemoryByteSource::Write(const void* buffer, std::size_t count)
{
    if (!writable_)
        return 0;
    // With 2 bytes left, a write of 3 copies 2 and returns 2, so callers must compare the result
    // with their count.
    count = std::min(count, Remaining());
    if (count == 0)
        return 0;
    std::memcpy(writable_ + current_, buffer, count);
    current_ += count;
    return count;
}

std::size_t CMemoryByteSource::Size() const
{
    return length_;
}
