// Faces and segments clipped at the camera of a perspective pane, and the
// value of a face at a pixel: the cut points are where the world segment
// meets the near plane, and depth, uv and model-space point at a pixel are
// those of the world point under it (perspective-correct).
#include "FaceClipping.h"

#include "PaneCamera.h"
#include "PointTransform.h"
#include "RenderBatch.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kinovane {
namespace {

class Clipping : public ::testing::Test {
protected:
    Clipping() : space_(CPaneCamera::ViewportMatrix(Placement()))
    {
        camera_.ResetView(view3D, 100, 0);
        chain_ = camera_.WorldToPane(view3D, Placement());
        const CMat4& view = camera_.ViewMatrix(view3D);
        eye_ = {view(3, 0), view(3, 1), view(3, 2)};
        forward_ = CVec3(view(2, 0), view(2, 1), view(2, 2)).Normalized();
        right_ = CVec3(view(0, 0), view(0, 1), view(0, 2)).Normalized();
        up_ = CVec3(view(1, 0), view(1, 1), view(1, 2)).Normalized();
    }
    static PanePlacement Placement() { return {{0, 0, 200, 100}, {0, 0, 200, 100}}; }
    // A world point `depth` in front of the eye, `x` right and `y` up.
    CVec3 At(float depth, float x, float y) const
    {
        return {eye_.x + depth * forward_.x + x * right_.x + y * up_.x,
                eye_.y + depth * forward_.y + x * right_.y + y * up_.y,
                eye_.z + depth * forward_.z + x * right_.z + y * up_.z};
    }
    tagVertexScreen Project(const tagVertex3d& p) const
    {
        tagVertexScreen s{};
        ProjectPoints(chain_, &p, &s, 1);
        return s;
    }
    static CVec3 Lerp(const CVec3& a, const CVec3& b, float t)
    {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    }
    // The point of segment a-b at `depth` in front of the eye.
    CVec3 AtDepth(const CVec3& a, const CVec3& b, float depth) const
    {
        const auto along = [&](const CVec3& p) {
            return (p.x - eye_.x) * forward_.x + (p.y - eye_.y) * forward_.y + (p.z - eye_.z) * forward_.z;
        };
        return Lerp(a, b, (depth - along(a)) / (along(b) - along(a)));
    }

    CPaneCamera camera_;
    CMat4 chain_;
    ScreenSpace space_;
    CVec3 eye_, forward_, right_, up_;
};

void ExpectNear(const tagVertexScreen& got, const tagVertexScreen& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 0.05f) << what;
    EXPECT_NEAR(got.y, want.y, 0.05f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
    EXPECT_NEAR(got.rhw, want.rhw, 1e-4f) << what;
}

TEST_F(Clipping, ACornerBehindTheCameraGivesFourPointsWhereTheEdgesMeetTheNearPlane)
{
    const CVec3 a = At(50, -10, 0), b = At(-20, 0, 10), c = At(50, 10, 0);
    const tagClippedFace face = ClipTriangleNear(Project(a), Project(b), Project(c), space_);
    ASSERT_EQ(face.count, 4);
    ExpectNear(face.vertex[0], Project(a), "a stays");
    ExpectNear(face.vertex[1], Project(AtDepth(a, b, 1)), "a-b cut at the near plane");
    ExpectNear(face.vertex[2], Project(AtDepth(b, c, 1)), "b-c cut at the near plane");
    ExpectNear(face.vertex[3], Project(c), "c stays");
    EXPECT_NEAR(face.vertex[1].z, 0, 1e-4f);
}

TEST_F(Clipping, CornersInFrontOrBehindKeepThreeOrNone)
{
    struct Case {
        float depthA, depthB, depthC;
        int count;
    };
    for (const Case& c : {Case{50, 60, 70, 3}, Case{50, -20, -30, 3}, Case{-50, -20, -30, 0}}) {
        const CVec3 a = At(c.depthA, -10, 0), b = At(c.depthB, 0, 10), d = At(c.depthC, 10, 0);
        const tagClippedFace face = ClipTriangleNear(Project(a), Project(b), Project(d), space_);
        EXPECT_EQ(face.count, c.count) << c.depthA << " " << c.depthB << " " << c.depthC;
        if (c.count == 3 && c.depthB > 0)
            ExpectNear(face.vertex[1], Project(b), "all in front: unchanged");
        if (c.count == 3 && c.depthB < 0)
            ExpectNear(face.vertex[2], Project(AtDepth(d, a, 1)), "c-a cut");
    }
}

TEST_F(Clipping, ASegmentIsCutWhereItsDepthIsOne)
{
    const CVec3 a = At(40, 5, 5), b = At(-10, 0, 0);
    tagVertexScreen sa = Project(a), sb = Project(b);
    ASSERT_EQ(ClipSegmentDepth(sa, sb, space_), 2);
    ExpectNear(sa, Project(a), "the end in front stays");
    ExpectNear(sb, Project(AtDepth(a, b, 1)), "the end behind moves to depth 1");
    tagVertexScreen ba = Project(b), bb = Project(At(-5, 0, 0));
    EXPECT_EQ(ClipSegmentDepth(ba, bb, space_), 0);
}

// A face leaning away from the camera with uv following its world position:
// the value at the pixel of a world point is that point's, which a plain
// screen-space interpolation would miss.
TEST_F(Clipping, TheValueAtAPixelIsThatOfTheWorldPointUnderIt)
{
    const CVec3 corners[3] = {At(20, -10, -5), At(120, 0, 30), At(20, 10, -5)};
    std::vector<tagVornVertex> vertices(3);
    std::vector<tagVertexScreen> screen(3);
    tagVornTriangle face{};
    for (int c = 0; c < 3; ++c) {
        vertices[std::size_t(c)] = {};
        vertices[std::size_t(c)].x = corners[c].x, vertices[std::size_t(c)].y = corners[c].y;
        vertices[std::size_t(c)].z = corners[c].z;
        screen[std::size_t(c)] = Project(corners[c]);
        face.index[c] = USHORT(c);
        face.uv[c] = {float(c == 2), float(c == 1)};
    }
    // Weights of the world point: u is its weight of corner 2, v of corner 1.
    const float w1 = 0.5f, w2 = 0.25f;
    const CVec3 inside{corners[0].x * (1 - w1 - w2) + corners[1].x * w1 + corners[2].x * w2,
                       corners[0].y * (1 - w1 - w2) + corners[1].y * w1 + corners[2].y * w2,
                       corners[0].z * (1 - w1 - w2) + corners[1].z * w1 + corners[2].z * w2};
    const tagVertexScreen pixel = Project(inside);
    faceHitInfo hit{};
    ASSERT_EQ(PrepareTexturedFace(pixel.x, pixel.y, vertices.data(), face, 7, 0, screen.data(), space_, nullptr, hit),
              S_OK);
    EXPECT_EQ(hit.index, 7);
    EXPECT_NEAR(hit.uv.x, w2, 1e-3f);
    EXPECT_NEAR(hit.uv.y, w1, 1e-3f);
    EXPECT_NEAR(hit.pos.x, inside.x, 0.02f);
    EXPECT_NEAR(hit.pos.y, inside.y, 0.02f);
    EXPECT_NEAR(hit.pos.z, inside.z, 0.02f);

    // Nearer points have smaller depths.
    faceHitInfo nearer{};
    const tagVertexScreen nearPixel = Project(Lerp(corners[0], corners[2], 0.5f));
    ASSERT_EQ(PrepareTexturedFace(nearPixel.x, nearPixel.y - 0.5f, vertices.data(), face, 7, 0, screen.data(), space_,
                                  nullptr, nearer),
              S_OK);
    EXPECT_LT(nearer.z, hit.z);

    // Skinned corners give the skinned position.
    std::vector<tagMatrix> bones(256, tagMatrix(CMat4()));
    CMat4 lift;
    lift.Translation(0, 100, 0);
    bones[0] = lift;
    ASSERT_EQ(
        PrepareTexturedFace(pixel.x, pixel.y, vertices.data(), face, 7, 0, screen.data(), space_, bones.data(), hit),
        S_OK);
    EXPECT_NEAR(hit.pos.y, inside.y + 100, 0.02f);
}

TEST_F(Clipping, AFaceWithoutHeightOrAMissingFanTriangleHasNoValue)
{
    std::vector<tagVornVertex> vertices(3);
    tagVornTriangle face{};
    face.index[0] = 0, face.index[1] = 1, face.index[2] = 2;
    faceHitInfo hit{};
    const std::vector<tagVertexScreen> flat = {{10, 20, 0.5f, 1}, {30, 20, 0.5f, 1}, {50, 20, 0.5f, 1}};
    EXPECT_EQ(PrepareTexturedFace(30, 20, vertices.data(), face, 0, 0, flat.data(), space_, nullptr, hit), E_FAIL);
    const std::vector<tagVertexScreen> tall = {{10, 10, 0.5f, 1}, {30, 40, 0.5f, 1}, {50, 10, 0.5f, 1}};
    EXPECT_EQ(PrepareTexturedFace(30, 20, vertices.data(), face, 0, 0, tall.data(), space_, nullptr, hit), S_OK);
    EXPECT_EQ(PrepareTexturedFace(30, 20, vertices.data(), face, 0, 1, tall.data(), space_, nullptr, hit), E_FAIL)
        << "an unclipped face has one fan triangle";
}

} // namespace
} // namespace kinovane
