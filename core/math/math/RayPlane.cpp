/*
 * Intersects a line with a plane, points behind the origin included; a nearly parallel line
 * returns 0 and leaves out unchanged.
 */
#include "math/RayPlane.h"

#include "math/Math3d.h"

#include <cmath>

namespace kinovane {

float IntersectRayPlane(const tagVertex3d& origin, const tagVertex3d& direction, const tagVertex3d& planePoint,
                        const tagVertex3d& planeNormal, tagVertex3d& out) noexcept
{
    const CVec3 normal(planeNormal);
    const float along = normal.Dot(direction);
    if (std::fabs(along) < 0.0001f)
        return 0.0f;
    const float dist = normal.Dot(CVec3(origin.x - planePoint.x, origin.y - planePoint.y, origin.z - planePoint.z));
    const float t = dist / along;
    // Subtracted because dist is measured from plane to origin: height 5, direction z = -1 gives t
    // = -5 and z = 0.
    out = {origin.x - t * direction.x, origin.y - t * direction.y, origin.z - t * direction.z};
    return dist;
}

} // namespace kinovane
