// One point through a row-major matrix of row vectors, as the views transform
// coordinates: (x, y, z, 1) x M, no division by w.
#pragma once

#include "math/Math3d.h"

namespace kinovane {

// The outputs may be the inputs' own storage.
inline void TransformCoords(const tagMatrix& matrix, float x, float y, float z, float* outX, float* outY,
                            float* outZ) noexcept
{
    tagVertex3d point{x, y, z};
    TransformVec3(matrix, point, point);
    *outX = point.x, *outY = point.y, *outZ = point.z;
}

// The point transformed in place.
inline void TransformCoords(const tagMatrix& matrix, tagVertex3d& point) noexcept
{
    TransformVec3(matrix, point, point);
}

} // namespace kinovane
