/*
 * Implements a stream over one malloc buffer, in which reads and seeks stop at the bytes written
 * while writes may extend the buffer. The position never passes the length, nor the length the
 * capacity, so the subtractions below cannot wrap.
 */
#include "GrowingByteSink.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

CGrowingByteSink::~CGrowingByteSink()
{
    std::free(start_);
}

int CGrowingByteSink::Seek(std::ptrdiff_t offset, int origin)
{
    return SeekWithinBounds(current_, length_, offset, origin);
}

std::size_t CGrowingByteSink::Tell() const
{
    return current_;
}

std::size_t CGrowingByteSink::Read(void* buffer, std::size_t count)
{
    count = std::min(count, length_ - current_);
    if (count == 0)
        return 0;
    std::memcpy(buffer, start_ + current_, count);
    current_ += count;
    return count;
}

std::size_t CGrowingByteSink::Write(const void* buffer, std::size_t count)
{
    if (count == 0)
        return 0;
    if (count > capacity_ - current_) {
        // Growing by half the capacity at least keeps a run of small writes linear.
        const std::size_t step = std::max(count, capacity_ / 2);
        // The sum is checked before it is formed, as a wrapped capacity would look small and Grow
        // would report success without making room.
        if (step > std::numeric_limits<std::size_t>::max() - capacity_ || !Grow(capacity_ + step))
            return 0;
    }
    std::memcpy(start_ + current_, buffer, count);
    current_ += count;
    // An overwrite that ends before the old end keeps the length.
    length_ = std::max(length_, current_);
    return count;
}

std::size_t CGrowingByteSink::Size() const
{
    return length_;
}

bool CGrowingByteSink::Grow(std::size_t capacity)
{
    if (capacity <= capacity_)
        return true;
    void* grown = std::realloc(start_, capacity);
    // A failed realloc leaves the old block valid, so start_ is replaced only after this check.
    if (!grown)
        return false;
    start_ = static_cast<unsigned char*>(grown);
    capacity_ = capacity;
    return true;
}
