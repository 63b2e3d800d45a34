// The unit shapes of the flat shape tools: outlines in the plane y = 0
// within the square -1 to 1 in x and z, facing +y, as corner positions and
// triangles over them (indices counted from 0).
#pragma once

#include "Kinovane_h.h"

#include <array>
#include <vector>

namespace kinovane::flatshapes {

enum class Outline { Polygon, Rectangle, Triangle, Trapezoid, Arrow, Cross, Star };

struct UnitShape {
    std::vector<tagVertex3d> points;
    std::vector<std::array<USHORT, 3>> faces;
};

// The outline's shape. `count` is the polygon's sides or the star's points
// (1 to 256), `innerScale` the star's inner radius (0 to 1). With `twoSided`
// each face is followed by its back face (the rectangle's two back faces
// follow both front faces). Throws std::bad_alloc.
UnitShape BuildUnitShape(Outline outline, LONG count, float innerScale, bool twoSided);

// The stored values of the counts and the inner scale.
LONG ClampCount(LONG value) noexcept;
float ClampInnerScale(float value) noexcept;

} // namespace kinovane::flatshapes
