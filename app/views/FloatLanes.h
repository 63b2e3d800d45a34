// Four floats, or four 32-bit integers, in one register, for the loops that
// run over every vertex, normal or corner of a character each frame. Each
// lane has the arithmetic of a float, so a loop written in the order of its
// scalar twin gives the same floats, four at a time.
#pragma once

#include <cstring>

namespace kinovane {

using Lanes = float __attribute__((vector_size(16)));
using IntLanes = int __attribute__((vector_size(16)));
using WordLanes = unsigned __attribute__((vector_size(16)));

inline Lanes LoadLanes(const float* from) noexcept
{
    Lanes lanes;
    std::memcpy(&lanes, from, sizeof(lanes));
    return lanes;
}

inline Lanes SplatLanes(float value) noexcept
{
    return Lanes{value, value, value, value};
}

} // namespace kinovane
