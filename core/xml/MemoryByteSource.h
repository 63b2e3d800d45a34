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
    std::size_t Remaining() const { return length_ - current_; }

    const unsigned char* start_;
    unsigned char* writable_; // null for a read-only source
    std::size_t length_;
    std::size_t current_ = 0; // offset from start_; never beyond length_
};
