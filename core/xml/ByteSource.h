// The byte stream that the XML reader reads from.
#pragma once

#include <cstddef>

// Origins accepted by CByteSource::Seek.
enum eSeekOrigin : int {
    seekFromStart = 0,
    seekFromCurrent = 1,
    seekBackFromEnd = 2, // the offset counts backwards from the end
};

// An abstract, positioned byte stream. Seek returns 0 when the position was
// reached and 1 when the origin was unknown or the position had to be clamped.
class CByteSource {
public:
    virtual ~CByteSource() = default;
    virtual int Seek(std::ptrdiff_t offset, int origin) = 0;
    virtual std::size_t Tell() const = 0;
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
    virtual std::size_t Size() const = 0;

protected:
    CByteSource() = default;
    CByteSource(const CByteSource&) = delete;
    CByteSource& operator=(const CByteSource&) = delete;
};

// Moves `position` within [0, length] as Seek describes; shared by the sources.
int SeekWithinBounds(std::size_t& position, std::size_t length, std::ptrdiff_t offset, int origin);
