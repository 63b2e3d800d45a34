// A byte source over a buffer of its own that grows as it is written, used to
// hold a whole file in memory.
#pragma once

#include "ByteSource.h"

#include <cstddef>

class CGrowingByteSink : public CByteSource {
public:
    CGrowingByteSink() = default;
    ~CGrowingByteSink() override;

    int Seek(std::ptrdiff_t offset, int origin) override;
    std::size_t Tell() const override;
    std::size_t Read(void* buffer, std::size_t count) override;
    // Grows the capacity when the bytes do not fit; returns 0 (and keeps what
    // it holds) when the buffer cannot grow.
    std::size_t Write(const void* buffer, std::size_t count) override;
    // The number of bytes held (the furthest point ever written).
    std::size_t Size() const override;

    // Makes room for `capacity` bytes; a capacity not above the current one
    // does nothing. False when the buffer cannot grow.
    bool Grow(std::size_t capacity);
    std::size_t Capacity() const { return capacity_; }
    const unsigned char* Data() const { return start_; }

private:
    unsigned char* start_ = nullptr; // from malloc, so that growth can use realloc
    std::size_t capacity_ = 0;
    std::size_t length_ = 0;
    std::size_t current_ = 0;
};
