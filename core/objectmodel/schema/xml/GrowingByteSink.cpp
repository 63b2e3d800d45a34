/*
 * Collects bytes in one heap buffer that grows on demand and can be read back. Reads, writes and
 * seeks share one position, so what was written can be read only after seeking back. A write
 * inside the data overwrites it, and the length grows only when the position passes it.
 */
#include "GrowingByteSink.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

CGrowingByteSink::~CGrowingByteSink()
{
    std::free(m_start);
}

int CGrowingByteSink::Seek(std::ptrdiff_t offset, int origin)
{
    return SeekWithinBounds(m_current, m_length, offset, origin);
}

std::size_t CGrowingByteSink::Tell() const
{
    return m_current;
}

std::size_t CGrowingByteSink::Read(void* buffer, std::size_t count)
{
    count = std::min(count, m_length - m_current);
    if (count == 0)
        return 0;
    std::memcpy(buffer, m_start + m_current, count);
    m_current += count;
    return count;
}

std::size_t CGrowingByteSink::Write(const void* buffer, std::size_t count)
{
    if (count == 0)
        return 0;
    if (count > m_capacity - m_current) {
        // Growing by half the capacity at least keeps a run of small writes linear.
        const std::size_t step = std::max(count, m_capacity / 2);
        // The first test keeps the sum from wrapping. A full buffer of 100 that gets 10 more bytes
        // grows by 50 to 150.
        if (step > std::numeric_limits<std::size_t>::max() - m_capacity || !Grow(m_capacity + step))
            return 0;
    }
    std::memcpy(m_start + m_current, buffer, count);
    m_current += count;
    m_length = std::max(m_length, m_current);
    return count;
}

std::size_t CGrowingByteSink::Size() const
{
    return m_length;
}

bool CGrowingByteSink::Grow(std::size_t capacity)
{
    if (capacity <= m_capacity)
        return true;
    // On failure realloc leaves the old block intact, so the members change only after the check.
    void* grown = std::realloc(m_start, capacity);
    if (!grown)
        return false;
    m_start = static_cast<unsigned char*>(grown);
    m_capacity = capacity;
    return true;
}
