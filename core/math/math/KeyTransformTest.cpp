/*
 * Compares ComposeKeyTransform, element by element and without a tolerance, with the same
 * transform built from full CMat4 products.
 */
#include <gtest/gtest.h>

#include "math/KeyTransform.h"

#include <vector>

namespace kinovane {
namespace {

// The written-out composition gives the full products' values, rounding
// included, for rotations with and without a fourth column.
TEST(KeyTransform, EqualsScalingTimesRotationTimesTranslation)
{
    CMat4 turned;
    turned.RotationXYZDegrees(30, -45, 100);
    CMat4 skewed = turned;
    // A fourth column other than 0, 0, 0, 1 lets the translation reach the upper rows as well. In
    // the row that uses this matrix, element 12 is 7 + 0.5 x 1000 = 507.
    skewed.m[3] = 0.25f, skewed.m[7] = -1.5f, skewed.m[11] = 3, skewed.m[15] = 0.5f;
    skewed.m[12] = 7, skewed.m[13] = -2, skewed.m[14] = 0.125f;
    const struct {
        const char* what;
        CMat4 rotation;
        std::vector<float> scale, translation;
    } rows[] = {
        {"identity", CMat4(), {1, 1, 1}, {0, 0, 0}},
        {"a turn, scaled and moved", turned, {0.5f, 2, 3.25f}, {10, -4, 0.3f}},
        {"every element set", skewed, {-1, 0.7f, 1e-3f}, {1e3f, 0.1f, -7}},
        {"a flat scale", turned, {0, 1, 0}, {1, 2, 3}},
    };
    for (const auto& row : rows) {
        // Multiply puts its argument on the right, so these calls must run in the order scaling,
        // rotation, translation.
        CMat4 expected = CMat4::FromScaling(row.scale[0], row.scale[1], row.scale[2]);
        expected.Multiply(row.rotation);
        CMat4 moved;
        moved.Translation(row.translation[0], row.translation[1], row.translation[2]);
        expected.Multiply(moved);
        const CMat4 got = ComposeKeyTransform(row.rotation.m, row.scale.data(), row.translation.data());
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(got.m[i], expected.m[i]) << row.what << ", element " << i;
    }
}

} // namespace
} // namespace kinovane
