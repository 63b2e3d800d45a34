// Sizes computed from counts that came from a file: count x size + extra,
// refused when it does not fit, before anything is reserved for it.
#pragma once

#include <cstddef>
#include <optional>

namespace kinovane {

// count * each + extra, or nothing when the result overflows size_t.
constexpr std::optional<std::size_t> CheckedMulAdd(std::size_t count, std::size_t each, std::size_t extra = 0) noexcept
{
    std::size_t product = 0;
    std::size_t sum = 0;
    if (__builtin_mul_overflow(count, each, &product) || __builtin_add_overflow(product, extra, &sum))
        return std::nullopt;
    return sum;
}

} // namespace kinovane
