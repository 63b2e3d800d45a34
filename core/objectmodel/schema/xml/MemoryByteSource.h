// A byte source over a buffer that the caller owns.
#pragma once

#include "ByteSource.h"

#include <cstddef>

class CMemoryByteSource : public CByteSource {
public:
    // Reading and writing in place.
    CMemoryByteSource(void* buffer, std::size_t length);
    // Reading only: Write copies nothing, so constant input is never modified.
    CMemoryByteSource(const void* buffer, std::size_t length);

    int Seek(std::ptrdiff_t offset, int origin) override;
    std::size_t Tell() const override;
    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::size_t Size() const override;

private:
    std::size_t Remaining() const { return m_length - m_current; }

    const unsigned char* m_start;
    unsigned char* m_writable; // null for a read-only source
    std::size_t m_length;
    std::size_t m_current = 0; // offset from m_start; never beyond m_length
};
