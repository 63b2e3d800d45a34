// The records the weight benchmarks paint: side x side vertices on the plane,
// each influenced by two bones, one of seven in slot 0 at 0.6 and bone 9 in
// slot 1 at 0.4.
#pragma once

#include "Kinovane_h.h"

#include <vector>

namespace kinovane {

inline std::vector<tagVornVertex> WeightedGrid(int side, DWORD flags)
{
    std::vector<tagVornVertex> vertices;
    vertices.reserve(size_t(side) * size_t(side));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            tagVornVertex v{};
            v.x = float(x), v.y = float(y);
            v.matrixIndex[0] = BYTE(1 + (x + y) % 7);
            v.matrixIndex[1] = BYTE(9);
            v.blend0 = 0.6f, v.blend1 = 0.4f;
            v.flags = flags;
            vertices.push_back(v);
        }
    return vertices;
}

} // namespace kinovane
