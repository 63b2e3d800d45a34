// Numbers given to the model from outside (scripts, plug-ins, files): a NaN
// or an infinity stored in a matrix, a key or a setting spreads through
// every pose and mesh computed from it, so such values are refused where
// they would be stored.
#pragma once

#include "Kinovane_h.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace kinovane {

template <typename... Values>
bool AllFinite(Values... values) noexcept
{
    return (std::isfinite(double(values)) && ...);
}

inline bool FiniteArray(const float* values, long count) noexcept
{
    // An infinity or a NaN has every exponent bit set, so one more in the
    // exponent carries into the sign bit. No branch a number, and four
    // numbers a step side by side: an importer checks millions of them.
    std::uint32_t carry[4] = {};
    long i = 0;
    for (; count - i >= 4; i += 4) {
        std::uint32_t bits[4];
        std::memcpy(bits, values + i, sizeof bits);
        for (int j = 0; j < 4; ++j)
            carry[j] |= (bits[j] & 0x7f800000u) + 0x00800000u;
    }
    for (; i < count; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, values + i, sizeof bits);
        carry[0] |= (bits & 0x7f800000u) + 0x00800000u;
    }
    return ((carry[0] | carry[1] | carry[2] | carry[3]) & 0x80000000u) == 0;
}

inline bool FiniteMatrix(const tagMatrix& m) noexcept
{
    return FiniteArray(m.m, 16);
}

} // namespace kinovane
