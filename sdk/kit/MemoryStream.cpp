/*
 * Moves bytes between callers and a buffer described by its start, cursor and end, with the cursor
 * kept between the other two. Read and the fixed Write cut a transfer short at the end, while the
 * growing Write first enlarges the buffer through Reserve, which sets all the pointers anew.
 */
#include "MemoryStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

void CMemoryStream::Attach(void* buffer, std::uint32_t size) noexcept
{
    base_ = cursor_ = static_cast<std::uint8_t*>(buffer);
    // A null buffer counts as empty whatever size is given, so start and end coincide and
    // transfers return 0.
    capacity_ = buffer ? size : 0;
    end_ = base_ + capacity_;
}

int CMemoryStream::Seek(long offset, int whence) noexcept
{
    // Positions are worked out from the start in a wide type, so that no
    // offset can wrap around a pointer.
    long long target = 0;
    switch (whence) {
    case 0:
        target = offset;
        break;
    case 1:
        target = (long long)(cursor_ - base_) + offset;
        break;
    case 2:
        // The offset is subtracted, unlike in fseek: a positive one moves back from the end.
        target = (long long)capacity_ - offset;
        break;
    default:
        return 1;
    }
    if (target < 0) {
        cursor_ = base_;
        return 1;
    }
    if (target > (long long)capacity_) {
        cursor_ = end_;
        return 1;
    }
    cursor_ = base_ + target;
    return 0;
}

std::uint32_t CMemoryStream::Read(void* destination, std::uint32_t count) noexcept
{
    if (!destination)
        return 0;
    const std::uint32_t n = std::min<std::uint32_t>(count, std::uint32_t(end_ - cursor_));
    // A stream without a buffer has a null cursor, which memcpy must not be given even for zero
    // bytes.
    if (n)
        std::memcpy(destination, cursor_, n);
    cursor_ += n;
    return n;
}

std::uint32_t CMemoryStream::Write(const void* source, std::uint32_t count) noexcept
{
    if (!source)
        return 0;
    const std::uint32_t n = std::min<std::uint32_t>(count, std::uint32_t(end_ - cursor_));
    if (n)
        std::memcpy(cursor_, source, n);
    cursor_ += n;
    return n;
}

CGrowMemoryStream::~CGrowMemoryStream()
{
    // Matches the realloc in Reserve; free accepts the null of a stream that never grew.
    std::free(base_);
}

bool CGrowMemoryStream::Reserve(std::uint32_t size) noexcept
{
    if (capacity_ >= size)
        return true;
    // Taken before realloc, which may move the block and leave the old cursor dangling. If it
    // fails, the old block stays valid and nothing has changed.
    const std::uint32_t offset = Tell();
    void* grown = std::realloc(base_, size);
    if (!grown)
        return false;
    base_ = static_cast<std::uint8_t*>(grown);
    cursor_ = base_ + offset;
    capacity_ = size;
    end_ = base_ + size;
    return true;
}

std::uint32_t CGrowMemoryStream::Write(const void* source, std::uint32_t count) noexcept
{
    if (!source)
        return 0;
    if (std::uint32_t(end_ - cursor_) < count) {
        // Capacity 9 and one byte give 9 + max(1, 4) = 13. The 64-bit sum lets a size beyond 32
        // bits be refused rather than wrap.
        const std::uint64_t wanted = std::uint64_t(capacity_) + std::max(count, capacity_ / 2);
        if (wanted > 0xFFFFFFFFu || !Reserve(std::uint32_t(wanted)))
            return 0;
    }
    if (count)
        std::memcpy(cursor_, source, count);
    cursor_ += count;
    return count;
}
