#include "ByteSource.h"

#include <cstdint>

int SeekWithinBounds(std::size_t& position, std::size_t length, std::ptrdiff_t offset, int origin)
{
    // Signed arithmetic in 64 bits so that a target before the start or past the
    // end can be recognised and clamped instead of wrapping around.
    std::int64_t base;
    switch (origin) {
    case seekFromStart:
        base = 0;
        break;
    case seekFromCurrent:
        base = static_cast<std::int64_t>(position);
        break;
    case seekBackFromEnd:
        base = static_cast<std::int64_t>(length);
        offset = -offset;
        break;
    default:
        return 1;
    }
    const std::int64_t target = base + static_cast<std::int64_t>(offset);
    if (target < 0) {
        position = 0;
        return 1;
    }
    if (static_cast<std::uint64_t>(target) > length) {
        position = length;
        return 1;
    }
    position = static_cast<std::size_t>(target);
    return 0;
}
