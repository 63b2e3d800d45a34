/*
 * Reads from, and if the buffer is not constant writes into, a block of fixed length that stays
 * the caller's. Both directions share one position, and a request is cut to what remains, so the
 * end shows as a short count. A null buffer gets length 0.
 */
#include "MemoryByteSource.h"

#include <algorithm>
#include <cstring>

CMemoryByteSource::CMemoryByteSource(void* buffer, std::size_t length)
    : m_start(static_cast<const unsigned char*>(buffer)), m_writable(static_cast<unsigned char*>(buffer)),
      m_length(buffer ? length : 0)
{
}

CMemoryByteSource::CMemoryByteSource(const void* buffer, std::size_t length)
    : m_start(static_cast<const unsigned char*>(buffer)), m_writable(nullptr), m_length(buffer ? length : 0)
{
}

int CMemoryByteSource::Seek(std::ptrdiff_t offset, int origin)
{
    return SeekWithinBounds(m_current, m_length, offset, origin);
}

std::size_t CMemoryByteSource::Tell() const
{
    return m_current;
}

std::size_t CMemoryByteSource::Read(void* buffer, std::size_t count)
{
    count = std::min(count, Remaining());
    if (count == 0)
        return 0;
    std::memcpy(buffer, m_start + m_current, count);
    m_current += count;
    return count;
}

std::size_t CMemoryByteSource::Write(const void* buffer, std::size_t count)
{
    if (!m_writable)
        return 0;
    // The buffer never grows: at position 8 of 10, a write of 5 stores 2 bytes and returns 2.
    count = std::min(count, Remaining());
    if (count == 0)
        return 0;
    std::memcpy(m_writable + m_current, buffer, count);
    m_current += count;
    return count;
}

std::size_t CMemoryByteSource::Size() const
{
    return m_length;
}
