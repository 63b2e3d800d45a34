// Where a ray meets a plane: shared by picking, clipping, bone limits and the
// mesh's segment tests.
#pragma once

#include "Kinovane_h.h"

namespace kinovane {

// With dist = normal . (origin - planePoint), `out` becomes
// origin - (dist / (direction . normal)) x direction and dist is returned.
// The direction need not be of unit length. A ray that runs along the plane
// (|direction . normal| < 0.0001) returns 0 and leaves `out` unchanged.
float IntersectRayPlane(const tagVertex3d& origin, const tagVertex3d& direction, const tagVertex3d& planePoint,
                        const tagVertex3d& planeNormal, tagVertex3d& out) noexcept;

} // namespace kinovane
