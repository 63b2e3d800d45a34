// Numbers given to the model from outside (scripts, plug-ins, files): a NaN
// or an infinity stored in a matrix, a key or a setting spreads through
// every pose and mesh computed from it, so such values are refused where
// they would be stored.
#pragma once

#include "Kinovane_h.h"

#include <cmath>

namespace kinovane {

template <typename... Values>
bool AllFinite(Values... values) noexcept
{
    return (std::isfinite(double(values)) && ...);
}

inline bool FiniteArray(const float* values, long count) noexcept
{
    for (long i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

inline bool FiniteMatrix(const tagMatrix& m) noexcept
{
    return FiniteArray(m.m, 16);
}

} // namespace kinovane
