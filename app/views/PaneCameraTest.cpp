/*
 * Checks the pane cameras by agreement between independent routes and by values worked out by
 * hand. Pixels go to the world and back, orthographic results are compared with the matrix chain,
 * and a perspective ray is followed to the ground and projected again. The remaining tests fix the
 * limits, defaults, clipping and rounding that those conversions rest on.
 */
#include "PaneCamera.h"

#include <gtest/gtest.h>

namespace kinovane {
namespace {

// The default pane is 200 by 150 with its middle at pixel (100, 75). Its corner is away from the
// origin, so a misplaced pane offset shows, and it lies inside the client area, so nothing is
// clipped.
PanePlacement Placement(RECT pane = {10, 20, 210, 170})
{
    return PanePlacement{pane, {0, 0, 400, 300}};
}

// A mistake made alike in both directions would cancel here; the comparison with WorldToPane in
// the next test covers that.
TEST(PaneCamera, ScreenToPlaneAndBackRoundTripsInEveryOrthographicDirectionAndBothCoordinateSystems)
{
    const PanePlacement placement = Placement();
    for (int coordSystem : {0, 1})
        for (int d = viewTop; d <= viewBack; ++d) {
            CPaneCamera camera;
            camera.ResetView(d, 100, coordSystem);
            CMat4 moved = camera.ViewMatrix(d);
            moved(3, 0) = 7, moved(3, 1) = -5, moved(3, 2) = 3; // a camera away from the origin
            // In coordinate system 1 the matrix read back is already flipped, so this call stores
            // it unchanged.
            camera.SetViewMatrix(d, moved, coordSystem);
            camera.SetScale(d, 2.5f);
            for (POINTFLOAT pixel : {POINTFLOAT{0, 0}, POINTFLOAT{37, 91}, POINTFLOAT{199.5f, 149}}) {
                const tagVertex3d world = camera.ScreenToPlane(d, pixel.x, pixel.y, placement);
                const POINTFLOAT back = camera.PlaneToScreen(d, world, placement);
                EXPECT_NEAR(back.x, pixel.x, 1e-3f) << "direction " << d << " coordinate system " << coordSystem;
                EXPECT_NEAR(back.y, pixel.y, 1e-3f) << "direction " << d << " coordinate system " << coordSystem;
            }
        }
}

TEST(PaneCamera, OrthographicPlaneMatchesTheWorldToScreenChain)
{
    const PanePlacement placement = Placement();
    for (int d = viewTop; d <= viewBack; ++d) {
        CPaneCamera camera;
        camera.ResetView(d, 100, 0);
        const tagVertex3d world = camera.ScreenToPlane(d, 30, 40, placement);
        const CMat4 chain = camera.WorldToPane(d, placement);
        // No division by w follows, since an orthographic chain leaves it at 1.
        const float x = world.x * chain(0, 0) + world.y * chain(1, 0) + world.z * chain(2, 0) + chain(3, 0);
        const float y = world.x * chain(0, 1) + world.y * chain(1, 1) + world.z * chain(2, 1) + chain(3, 1);
        EXPECT_NEAR(x, 30, 1e-3f) << "direction " << d;
        EXPECT_NEAR(y, 40, 1e-3f) << "direction " << d;
    }
}

TEST(PaneCamera, TheLeftHandedSystemRunsTheScreenXAxisTheOtherWay)
{
    const PanePlacement placement = Placement();
    CPaneCamera right, left;
    right.ResetView(viewFront, 100, 0);
    left.ResetView(viewFront, 100, 1);
    EXPECT_TRUE(IsRightHanded(right.ViewMatrix(viewFront)));
    EXPECT_FALSE(IsRightHanded(left.ViewMatrix(viewFront)));
    for (int column = 0; column < 3; ++column)
        EXPECT_FLOAT_EQ(left.ViewMatrix(viewFront)(0, column), -right.ViewMatrix(viewFront)(0, column));
    const float centre = float(placement.Width()) / 2;
    // 30 pixels at zoom 3 are 10 world units, so x is about 10 here and -10 in the left-handed
    // camera.
    EXPECT_GT(right.ScreenToPlane(viewFront, centre + 30, 50, placement).x, 0);
    EXPECT_LT(left.ScreenToPlane(viewFront, centre + 30, 50, placement).x, 0);
}

TEST(PaneCamera, PerspectiveRaysMeetTheGroundOrNothing)
{
    const PanePlacement placement = Placement();
    CPaneCamera camera;
    camera.ResetView(view3D, 100, 0);
    // The camera stands at y = 50 looking along the ground: the lower half of
    // the pane sees the ground in front of it.
    const tagVertex3d ground = camera.ScreenToPlane(view3D, 100, 140, placement);
    EXPECT_NEAR(ground.y, 0, 1e-3f);
    const POINTFLOAT back = camera.PlaneToScreen(view3D, ground, placement);
    EXPECT_NEAR(back.x, 100, 0.05f);
    EXPECT_NEAR(back.y, 140, 0.05f);
    // The row of the horizon runs along the ground.
    CMat4 level;
    level.RotationXYZDegrees(0, 180, 0);
    // Height 0 puts the camera on the ground itself, and the middle row 75 looks level, so the ray
    // runs within the plane and has no single meeting point.
    level(3, 1) = 0;
    camera.SetViewMatrix(view3D, level, 0);
    const tagVertex3d parallel = camera.ScreenToPlane(view3D, 100, 75, placement);
    EXPECT_EQ(parallel.x, 0);
    EXPECT_EQ(parallel.y, 0);
    EXPECT_EQ(parallel.z, 0);
}

TEST(PaneCamera, ScalesNeverFallBelowTheSmallestAndResetsKeepClipPlanes)
{
    CPaneCamera camera;
    camera.SetScale(viewTop, 0);
    EXPECT_FLOAT_EQ(camera.Scale(viewTop), 0.00001f);
    camera.SetFrameOfRefScale(viewTop, -4);
    EXPECT_FLOAT_EQ(camera.FrameOfRefScale(viewTop), 0.00001f);
    camera.SetClipPlanes(viewTop, -10, 10);
    // Clip planes were changed before the reset and the zoom was at its floor; only the zoom may
    // return to its default.
    camera.ResetView(viewTop, 100, 0);
    EXPECT_FLOAT_EQ(camera.Scale(viewTop), 3);
    EXPECT_FLOAT_EQ(camera.NearClip(viewTop), -10);
    EXPECT_FLOAT_EQ(camera.FarClip(viewTop), 10);
    // The other directions still hold the constructor's values, which shows that the calls on
    // viewTop touched that camera alone.
    EXPECT_FLOAT_EQ(camera.Scale(view3D), 1);
    EXPECT_FLOAT_EQ(camera.NearClip(view3D), 1);
    EXPECT_FLOAT_EQ(camera.NearClip(viewLeft), -2048);
}

TEST(PaneCamera, ProjectionsFollowTheirDirections)
{
    CPaneCamera camera;
    const CMat4 ortho = camera.Projection(viewTop, 200, 100);
    // Uses the constructor's zoom of 3, since no reset has been made.
    EXPECT_FLOAT_EQ(ortho(0, 0), 2 / (200 / 3.0f));
    EXPECT_FLOAT_EQ(ortho(1, 1), 2 / (100 / 3.0f));
    EXPECT_FLOAT_EQ(ortho(2, 2), 1 / (-2048.0f - 2048.0f));
    const CMat4 perspective = camera.Projection(view3D, 200, 0);
    // 1 / tan(30 degrees) is 1.7320508; an aspect other than 1 would scale it.
    EXPECT_NEAR(perspective(0, 0), 1.7320508f, 1e-5f) << "an aspect of 1 without a height";
    EXPECT_FLOAT_EQ(perspective(2, 3), -1);
    EXPECT_FLOAT_EQ(perspective(3, 3), 0);
    const CMat4 viewport = CPaneCamera::ViewportMatrix({{-20, 10, 180, 110}, {0, 0, 400, 300}});
    // The visible part runs from 0 to 180, so half its width is 90; the whole pane would give 100.
    EXPECT_FLOAT_EQ(viewport(0, 0), 90) << "clipped to the view's client area";
    EXPECT_FLOAT_EQ(viewport(3, 0), 0 + 90 + 20);
    // The pane is not clipped in height: 110 - 50 - 10 = 50, half of its 100 rows.
    EXPECT_FLOAT_EQ(viewport(3, 1), 50);
}

TEST(PaneCamera, SnappingRoundsHalvesAwayFromZero)
{
    struct Case {
        float value, step, expected;
    };
    // 14 and 15 sit on either side of the halfway point, their negatives check the symmetry, and a
    // step of 0 must hand the value back unchanged.
    const Case cases[] = {{14, 10, 10}, {15, 10, 20}, {-15, 10, -20}, {-14, 10, -10}, {26, 10, 30}, {3, 0, 3}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(SnapToStep(c.value, c.step), c.expected) << c.value << " by " << c.step;
}

} // namespace
} // namespace kinovane
