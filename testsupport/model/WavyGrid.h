// The records of a grid of side x side vertices on a wavy surface, two faces
// a cell: the mesh the benchmarks measure.
#pragma once

#include "mesh/MeshRecords.h"

#include <cmath>
#include <vector>

namespace kinovane {

struct WavyGrid {
    std::vector<tagVornVertex> vertices;
    std::vector<tagVornTriangle> faces;
};

inline WavyGrid MakeWavyGrid(int side)
{
    WavyGrid grid;
    grid.vertices.resize(size_t(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            tagVornVertex& v = grid.vertices[size_t(y) * side + x];
            v = tagVornVertex{};
            v.x = float(x), v.y = float(y), v.z = std::sin(x * 0.3f) * std::cos(y * 0.2f);
        }
    grid.faces.reserve(size_t(side - 1) * (side - 1) * 2);
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            const USHORT a = USHORT(y * side + x), b = USHORT(a + 1), c = USHORT(a + side), d = USHORT(c + 1);
            tagVornTriangle f;
            InitTriangleRecord(f);
            f.index[0] = a, f.index[1] = c, f.index[2] = b;
            grid.faces.push_back(f);
            f.index[0] = b, f.index[1] = c, f.index[2] = d;
            grid.faces.push_back(f);
        }
    return grid;
}

} // namespace kinovane
