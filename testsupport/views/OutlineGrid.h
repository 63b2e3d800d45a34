// A 5 x 5 grid of vertices 10 apart around the origin in the z = 0 plane,
// two faces per cell, and a C-shaped outline around it whose mouth opens to
// the right along the middle row: the scene of the tests of outline picking.
#pragma once

#include "Kinovane_h.h"
#include "mesh/MeshRecords.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace kinovane::testing {

struct OutlineGrid {
    std::vector<tagVornVertex> vertices;
    std::vector<tagVornTriangle> faces;
    // The outline's corners in world units, to be projected by the test.
    static constexpr float kCorners[8][2] = {{-25, -25}, {25, -25}, {25, -5}, {-5, -5},
                                             {-5, 5},    {25, 5},   {25, 25}, {-25, 25}};
    // Whether a point lies in the outline's mouth rather than inside it.
    static bool InMouth(float x, float y) { return x > -5 && y > -5 && y < 5; }

    OutlineGrid()
    {
        for (int row = 0; row < 5; ++row)
            for (int column = 0; column < 5; ++column) {
                tagVornVertex v{};
                v.x = float(column * 10 - 20), v.y = float(row * 10 - 20);
                vertices.push_back(v);
            }
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column) {
                const USHORT c = USHORT(row * 5 + column);
                const USHORT halves[2][3] = {{c, USHORT(c + 1), USHORT(c + 6)}, {c, USHORT(c + 6), USHORT(c + 5)}};
                for (const auto& half : halves) {
                    tagVornTriangle face;
                    InitTriangleRecord(face);
                    std::copy(std::begin(half), std::end(half), face.index);
                    faces.push_back(face);
                }
            }
    }
    // Whether the middle of the face lies inside the outline.
    bool FaceInside(const tagVornTriangle& face) const
    {
        float x = 0, y = 0;
        for (USHORT corner : face.index)
            x += vertices[corner].x / 3, y += vertices[corner].y / 3;
        return !InMouth(x, y);
    }
};

} // namespace kinovane::testing
