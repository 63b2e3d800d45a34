#include "PointTransform.h"

#include "math/Math3d.h"
#include "math/TransformCoords.h"

#include <gtest/gtest.h>

#include <vector>

namespace kinovane {
namespace {

// A palette of identities with a translation for bone 3 and a scale for bone 5.
std::vector<tagMatrix> Palette()
{
    std::vector<tagMatrix> palette(kBoneSlots, tagMatrix(CMat4()));
    CMat4 move;
    move.Translation(10, 20, 30);
    palette[3] = move;
    palette[5] = CMat4::FromScaling(2, 2, 2);
    return palette;
}

struct SkinCase {
    const char* what;
    BYTE bones[4];
    float blends[3];
    tagVertex3d expected; // of the point (1, 2, 3)
};

TEST(PointTransform, SkinPointWeighsTheSlotsAndGivesTheRestToTheFourth)
{
    const std::vector<tagMatrix> palette = Palette();
    const SkinCase cases[] = {
        {"no bones: once through bone 0's identity", {0, 0, 0, 0}, {0, 0, 0}, {1, 2, 3}},
        {"all on bone 3", {3, 0, 0, 0}, {1, 0, 0}, {11, 22, 33}},
        {"half on bone 3, half through slot 3's bone 0", {3, 0, 0, 0}, {0.5f, 0, 0}, {6, 12, 18}},
        {"two halves leave nothing for slot 3", {3, 5, 0, 3}, {0.5f, 0.5f, 0}, {6.5f, 13, 19.5f}},
        {"a blend on bone 0 does not count", {0, 0, 0, 5}, {0.5f, 0, 0}, {2, 4, 6}},
        {"slot 3 takes its own bone", {0, 0, 0, 3}, {0, 0, 0}, {11, 22, 33}},
    };
    for (const SkinCase& c : cases) {
        const tagVertex3d skinned = SkinPoint({1, 2, 3}, c.bones, c.blends, palette.data());
        EXPECT_NEAR(skinned.x, c.expected.x, 1e-5f) << c.what;
        EXPECT_NEAR(skinned.y, c.expected.y, 1e-5f) << c.what;
        EXPECT_NEAR(skinned.z, c.expected.z, 1e-5f) << c.what;
    }
}

TEST(PointTransform, ProjectionDividesByWAndSendsTheCameraPlaneFarAway)
{
    CMat4 perspective; // w = z
    perspective(2, 3) = 1;
    perspective(3, 3) = 0;
    const tagVertex3d points[2] = {{4, 6, 2}, {5, 5, 0}};
    tagVertexScreen out[2];
    EXPECT_EQ(ProjectPoints(perspective, points, out, 2), 0);
    EXPECT_FLOAT_EQ(out[0].x, 2);
    EXPECT_FLOAT_EQ(out[0].y, 3);
    EXPECT_FLOAT_EQ(out[0].z, 1);
    EXPECT_FLOAT_EQ(out[0].rhw, 0.5f);
    for (float value : {out[1].x, out[1].y, out[1].z, out[1].rhw})
        EXPECT_EQ(value, kBehindCamera) << "a point on the camera plane";
}

TEST(PointTransform, SkinnedVerticesAreProjectedInHomogeneousCoordinates)
{
    std::vector<tagMatrix> bones(kBoneSlots, tagMatrix(CMat4()));
    CMat4 doubled; // w = 2 for bone 7: the screen point halves
    doubled(3, 3) = 2;
    bones[7] = doubled;
    tagVornVertex vertices[2] = {};
    vertices[0] = {4, 8, 2, 1, 0, 0, {7, 0, 0, 0}, 0, 0};
    vertices[1] = {4, 8, 2, 0.5f, 0, 0, {7, 0, 0, 0}, 0, 0};
    tagVertexScreen out[2];
    EXPECT_EQ(SkinProjectVertices(bones.data(), vertices, out, 2), 0);
    EXPECT_FLOAT_EQ(out[0].x, 2);
    EXPECT_FLOAT_EQ(out[0].rhw, 0.5f);
    // Half through w 2 and half through bone 0's w 1: w 1.5.
    EXPECT_FLOAT_EQ(out[1].x, 4 / 1.5f);
    EXPECT_FLOAT_EQ(out[1].rhw, 1 / 1.5f);
}

TEST(PointTransform, TransformCoordsIgnoresTheFourthColumn)
{
    CMat4 m;
    m.Translation(1, 2, 3);
    m(0, 3) = 7; // would change w, which the point transform never reads
    float x, y, z;
    TransformCoords(m, 1, 1, 1, &x, &y, &z);
    EXPECT_FLOAT_EQ(x, 2);
    EXPECT_FLOAT_EQ(y, 3);
    EXPECT_FLOAT_EQ(z, 4);
}

} // namespace
} // namespace kinovane
