// Byte streams over memory for the format plug-ins: a fixed stream over a
// caller's buffer and a growing stream that owns its buffer. Plain objects
// the caller owns, usually on the stack.
#pragma once

#include <cstddef>
#include <cstdint>

class CMemoryStream {
public:
    CMemoryStream() noexcept = default;
    CMemoryStream(const CMemoryStream&) = delete;
    CMemoryStream& operator=(const CMemoryStream&) = delete;
    virtual ~CMemoryStream() = default;

    // Reads and writes `size` bytes of `buffer` (not owned) from its start.
    void Attach(void* buffer, std::uint32_t size) noexcept;

    // Whence 0 from the start, 1 from the cursor, 2 backwards from the end.
    // A target outside the buffer is clamped to it and gives 1, as does an
    // unknown whence (which does not move); 0 otherwise.
    virtual int Seek(long offset, int whence) noexcept;
    virtual std::uint32_t Tell() const noexcept { return std::uint32_t(cursor_ - base_); }
    // The bytes transferred: at most what lies between the cursor and the end.
    virtual std::uint32_t Read(void* destination, std::uint32_t count) noexcept;
    virtual std::uint32_t Write(const void* source, std::uint32_t count) noexcept;
    virtual std::uint32_t GetCapacity() const noexcept { return capacity_; }

    std::uint8_t* GetBuffer() const noexcept { return base_; }

protected:
    std::uint32_t capacity_ = 0;
    std::uint8_t* base_ = nullptr;
    std::uint8_t* cursor_ = nullptr;
    std::uint8_t* end_ = nullptr;
};

// Owns its buffer and grows it as it is written: by half its capacity, or by
// the bytes asked for when that is more. Its end is the capacity, so what was
// written sequentially is Tell() bytes, not GetCapacity().
class CGrowMemoryStream : public CMemoryStream {
public:
    CGrowMemoryStream() noexcept = default;
    ~CGrowMemoryStream() override;

    // Makes the capacity at least `size`; false, with nothing changed, when
    // memory runs out.
    virtual bool Reserve(std::uint32_t size) noexcept;
    // All `count` bytes, or 0 with nothing written when the buffer cannot grow.
    std::uint32_t Write(const void* source, std::uint32_t count) noexcept override;
};
