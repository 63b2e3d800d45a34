/*
 * Runs a table of rays against planes and checks both the returned distance and the point written
 * to `out`. `out` starts each row as a marker, so the rows that expect the marker back show that a
 * parallel or zero direction writes nothing.
 */
#include <gtest/gtest.h>

#include "math/RayPlane.h"

namespace kinovane {
namespace {

struct RayPlaneCase {
    const char* what;
    tagVertex3d origin, direction, planePoint, planeNormal;
    float dist;
    tagVertex3d point; // the untouched marker when the ray runs along the plane
};

constexpr tagVertex3d kMarker{-7, -7, -7};

// In the row with the long direction the distance is 4 and direction . normal is -8, so the point
// is (0, 0, 4) + 0.5 x (2, 0, -8) = (1, 0, 0).
const RayPlaneCase kRayPlaneCases[] = {
    {"straight down onto y = 0", {1, 5, 2}, {0, -1, 0}, {0, 0, 0}, {0, 1, 0}, 5, {1, 0, 2}},
    {"a ray pointing away still meets the plane's line", {1, 5, 2}, {0, 1, 0}, {0, 0, 0}, {0, 1, 0}, 5, {1, 0, 2}},
    {"a long direction is not normalised first", {0, 0, 4}, {2, 0, -8}, {0, 0, 0}, {0, 0, 1}, 4, {1, 0, 0}},
    {"below a shifted plane the distance is negative", {3, 0, 0}, {1, 1, 0}, {5, 0, 0}, {1, 0, 0}, -2, {5, 2, 0}},
    {"a slanted plane", {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, {0, 0, 2}, -2, {1, 1, 1}},
    {"a ray along the plane", {0, 1, 0}, {1, 0.00005f, 0}, {0, 0, 0}, {0, 1, 0}, 0, kMarker},
    {"a zero direction", {0, 1, 0}, {0, 0, 0}, {0, 0, 0}, {0, 1, 0}, 0, kMarker},
};

TEST(RayPlane, IntersectionPointAndSignedDistance)
{
    for (const RayPlaneCase& c : kRayPlaneCases) {
        tagVertex3d out = kMarker;
        EXPECT_FLOAT_EQ(IntersectRayPlane(c.origin, c.direction, c.planePoint, c.planeNormal, out), c.dist) << c.what;
        EXPECT_FLOAT_EQ(out.x, c.point.x) << c.what;
        EXPECT_FLOAT_EQ(out.y, c.point.y) << c.what;
        EXPECT_FLOAT_EQ(out.z, c.point.z) << c.what;
    }
}

} // namespace
} // namespace kinovane
