/*
 * Tests how points are skinned through a palette of bone matrices, projected by a screen matrix
 * and divided by w. The early tests compare against results worked out by hand. A later one checks
 * two routes against each other: skinning straight through bone matrices already multiplied by the
 * screen matrix, and skinning once to homogeneous points that are then projected for each screen.
 * They can agree only if w is carried unchanged up to the final division. The last test covers a
 * plain coordinate transform that leaves w out.
 */
#include "PointTransform.h"

#include "math/Math3d.h"
#include "math/TransformCoords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <vector>

namespace kinovane {
namespace {

// A palette of identities with a translation for bone 3 and a scale for bone 5.
std::vector<tagMatrix> Palette()
{
    std::vector<tagMatrix> palette(kBoneSlots, tagMatrix(CMat4()));
    // Bones 0, 3 and 5 send the test point (1, 2, 3) to (1, 2, 3), (11, 22, 33) and (2, 4, 6), so
    // an expected value shows which bones took part and with what weight.
    CMat4 move;
    move.Translation(10, 20, 30);
    palette[3] = move;
    palette[5] = CMat4::FromScaling(2, 2, 2);
    return palette;
}

struct SkinCase {
    const char* what;
    BYTE bones[4];
    // Three weights serve four bone slots, because the fourth slot's weight is not stored but is
    // what the others leave of 1.
    float blends[3];
    tagVertex3d expected; // of the point (1, 2, 3)
};

TEST(PointTransform, SkinPointWeighsTheSlotsAndGivesTheRestToTheFourth)
{
    const std::vector<tagMatrix> palette = Palette();
    // The two halves give 0.5 x (11, 22, 33) + 0.5 x (2, 4, 6) = (6.5, 13, 19.5). Bone 0 in one of
    // the first three slots stands for no bone: its blend of 0.5 is not taken off the rest, so
    // slot 3 still gets weight 1 and bone 5 gives (2, 4, 6).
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
    // The first point has w = z = 2, so it lands at (4/2, 6/2, 2/2) with rhw 1/2. The second has z
    // = 0 and therefore w = 0, which cannot be divided by.
    const tagVertex3d points[2] = {{4, 6, 2}, {5, 5, 0}};
    tagVertexScreen out[2];
    // A point on the camera plane is not a failure: the call still returns 0, and the point before
    // it keeps its ordinary result.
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

// A mesh posed once and projected into several panes lands where skinning
// through each pane's screen matrices puts it: for every weighting, with a
// bone that changes w, and for a pane's perspective.
TEST(PointTransform, PosedOnceThenProjectedMatchesSkinningThroughScreenMatrices)
{
    std::vector<tagMatrix> palette = Palette();
    CMat4 doubled;
    doubled(3, 3) = 2;
    palette[7] = doubled;
    CMat4 turn = CMat4::FromScaling(1, -1, 0.5f);
    // Row 3 holds the translation, as points are row vectors here. The negative y scale makes this
    // bone a mirror as well.
    turn(3, 0) = 3, turn(3, 1) = -2, turn(3, 2) = 9;
    palette[9] = turn;
    tagVornVertex vertices[6] = {};
    vertices[0] = {1, 2, 3, 0, 0, 0, {0, 0, 0, 0}, 0, 0};
    vertices[1] = {1, 2, 3, 1, 0, 0, {3, 0, 0, 0}, 0, 0};
    vertices[2] = {-4, 1, 7, 0.25f, 0.5f, 0, {5, 9, 0, 3}, 0, 0};
    vertices[3] = {2, -3, 1, 0.5f, 0, 0, {7, 0, 0, 9}, 0, 0};
    vertices[4] = {6, 6, -2, 0.8f, 0.7f, 0, {3, 5, 0, 9}, 0, 0}; // slot 3 takes -0.5
    vertices[5] = {0, 5, 4, 0.2f, 0.3f, 0.5f, {9, 3, 5, 7}, 0, 0};
    CMat4 perspective = CMat4::FromScaling(2, 3, 1);
    perspective(2, 3) = 1;
    perspective(3, 3) = 0;
    perspective(3, 2) = -1;
    perspective(3, 0) = 320;
    // With the identity, w comes from the bones alone; with the perspective, it comes from the
    // posed z. A route that dropped either one would fail in one of the two passes.
    for (const CMat4& screen : {CMat4(), perspective}) {
        std::vector<tagMatrix> screenPalette(palette.size());
        for (std::size_t i = 0; i < palette.size(); ++i) {
            CMat4 m(palette[i]);
            // The bone acts first and the screen second, so the product must be built in this
            // order; swapping the factors would project before posing.
            m.Multiply(screen);
            screenPalette[i] = m;
        }
        tagVertexScreen direct[6], once[6];
        HomogeneousPoint posed[6];
        SkinProjectVertices(screenPalette.data(), vertices, direct, 6);
        SkinVerticesHomogeneous(palette.data(), vertices, posed, 6);
        ProjectHomogeneousPoints(screen, posed, once, 6);
        for (int i = 0; i < 6; ++i) {
            // The two routes add and multiply in a different order and so round differently, which
            // is why these checks allow a tolerance.
            EXPECT_NEAR(once[i].x, direct[i].x, 1e-3f) << "vertex " << i;
            EXPECT_NEAR(once[i].y, direct[i].y, 1e-3f) << "vertex " << i;
            EXPECT_NEAR(once[i].z, direct[i].z, 1e-4f) << "vertex " << i;
            EXPECT_NEAR(once[i].rhw, direct[i].rhw, 1e-5f) << "vertex " << i;
        }
    }
}

TEST(PointTransform, ProjectedPointsAreTheFloatsOfTheTransformDividedByW)
{
    // Each pane's screen vertices must be the very floats of the transform
    // and DivideByW, or the pictures of a frame would move by a bit.
    CMat4 perspective = CMat4::FromScaling(2.5f, -3.25f, 0.75f);
    perspective(2, 3) = 1;
    perspective(3, 3) = 0;
    perspective(3, 2) = -1.5f;
    perspective(3, 0) = 320.125f;
    perspective(3, 1) = 240.5f;
    perspective(1, 0) = 0.3f;
    // Under the perspective w equals z, so the fourth to sixth points get w of 1e-12, 0 and -2:
    // just off the camera plane, on it and behind it. The last point has w 0 under both matrices.
    const HomogeneousPoint points[] = {
        {1, 2, 3, 1},       {-4.7f, 1.1f, 7.3f, 0.6f}, {0.1f, 0.2f, 0.3f, 1.7f},
        {3, -2, 1e-12f, 1}, {1e-11f, 0, 0, 0.5f},      {6, 6, -2, 2},
        {0, 0, 0, 0},
    };
    const int count = int(std::size(points));
    for (const CMat4& screen : {CMat4(), perspective}) {
        tagVertexScreen projected[std::size(points)];
        ProjectHomogeneousPoints(screen, points, projected, count);
        for (int i = 0; i < count; ++i) {
            const HomogeneousPoint& p = points[i];
            const float* e = screen.m;
            // The sums run from x to w in this order because float addition depends on grouping.
            // The memcmp below compares bits, so even 0 against -0 would fail.
            const tagVertexScreen expected = DivideByW({p.x * e[0] + p.y * e[4] + p.z * e[8] + p.w * e[12],
                                                        p.x * e[1] + p.y * e[5] + p.z * e[9] + p.w * e[13],
                                                        p.x * e[2] + p.y * e[6] + p.z * e[10] + p.w * e[14],
                                                        p.x * e[3] + p.y * e[7] + p.z * e[11] + p.w * e[15]});
            EXPECT_EQ(std::memcmp(&projected[i], &expected, sizeof(expected)), 0)
                << "point " << i << ": " << projected[i].x << ", " << projected[i].y << ", " << projected[i].z << ", "
                << projected[i].rhw << " against " << expected.x << ", " << expected.y << ", " << expected.z << ", "
                << expected.rhw;
        }
    }
}

TEST(PointTransform, TransformCoordsIgnoresTheFourthColumn)
{
    CMat4 m;
    m.Translation(1, 2, 3);
    // For the point (1, 1, 1) this would make w 1 x 7 + 1 = 8, and a division by it would turn the
    // expected x of 2 into 0.25.
    m(0, 3) = 7; // would change w, which the point transform never reads
    float x, y, z;
    TransformCoords(m, 1, 1, 1, &x, &y, &z);
    EXPECT_FLOAT_EQ(x, 2);
    EXPECT_FLOAT_EQ(y, 3);
    EXPECT_FLOAT_EQ(z, 4);
}

} // namespace
} // namespace kinovane
