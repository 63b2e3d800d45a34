// The transform tools' arithmetic: drag angles by view, angle snapping,
// mirrored views, rotations and scales about a centre, the move of the
// selection and the limits of an edited normal.
#include "XformMath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kinovane::xformtools {
namespace {

constexpr bool kNoLocks[3] = {false, false, false};

TEST(XformMath, DragAnglesFollowTheViewDirection)
{
    // Empty braces for the locks mean that all three axes are unlocked; the views from 0 to 5 do
    // not look at them. The rows with 100 and -100 pixels reach 310 by different ways: 360 - 50 in
    // view 0, and -50 + 360 in view 1.
    struct Case {
        SHORT view;
        float dx;
        bool locks[3];
        CVec3 angles;
        bool aboutView;
    } cases[] = {
        {1, 100, {}, {0, 50, 0}, false},
        {1, -100, {}, {0, 310, 0}, false},
        {0, 100, {}, {0, 310, 0}, false},
        {2, 20, {}, {350, 0, 0}, false},
        {3, 20, {}, {10, 0, 0}, false},
        {4, 20, {}, {0, 0, 350}, false},
        {4, -20, {}, {0, 0, 10}, false},
        {5, 20, {}, {0, 0, 10}, false},
        // 720 pixels are a whole turn: the angle is 360 - 360.
        {4, 720, {}, {0, 0, 0}, false},
        // Perspective: the one unlocked axis turns, else the viewing direction.
        {6, 20, {false, true, true}, {10, 0, 0}, false},
        {6, 20, {true, false, true}, {0, 10, 0}, false},
        {6, 20, {false, false, false}, {0, 0, 10}, true},
        {6, 20, {true, true, true}, {0, 0, 10}, true},
        {6, 20, {false, false, true}, {0, 0, 10}, true},
        {7, 20, {}, {0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        const DragAngles got = AnglesOfDrag(c.view, c.dx, c.locks);
        EXPECT_FLOAT_EQ(got.angles.x, c.angles.x) << c.view << " " << c.dx;
        EXPECT_FLOAT_EQ(got.angles.y, c.angles.y) << c.view << " " << c.dx;
        EXPECT_FLOAT_EQ(got.angles.z, c.angles.z) << c.view << " " << c.dx;
        EXPECT_EQ(got.aboutView, c.aboutView) << c.view << " " << c.dx;
    }
}

TEST(XformMath, AnglesSnapToTheNearestStepAndAZeroStepSnapsNothing)
{
    // The pairs sit on both sides of a half step. 12.5 by 15 is 0.83, which rounds up to one step,
    // and 350 by 15 is 23.33, which rounds down to 23 steps or 345. The last two steps lie under
    // the 1e-6 limit, so the angle comes back as it was.
    struct Case {
        float angle, step, snapped;
    } cases[] = {
        {22, 15, 15}, {23, 15, 30}, {12.5f, 15, 15}, {7, 15, 0}, {350, 15, 345}, {22, 0, 22}, {22, 1e-7f, 22},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(SnapAngle(c.angle, c.step), c.snapped) << c.angle << " by " << c.step;
}

TEST(XformMath, AViewWithALeftHandedFrameIsMirrored)
{
    CMat4 plain;
    EXPECT_FALSE(IsMirrored(plain));
    CMat4 flipped;
    // Reversing the X row alone makes the product of Y x Z with X equal -1 instead of 1.
    flipped.m[0] = -1;
    EXPECT_TRUE(IsMirrored(flipped));
    CMat4 scaled = CMat4::FromScaling(3, 2, 5);
    EXPECT_FALSE(IsMirrored(scaled)) << "rows are compared by direction";
}

TEST(XformMath, RotationTurnsAboutTheCentreInTheViewFrame)
{
    // 90 degrees about Z around (1, 0, 0) takes (2, 0, 0) to (1, 1, 0).
    const CMat4 m = RotationAbout({1, 0, 0}, {0, 0, 90}, CMat4());
    tagVertex3d p;
    TransformVec3(m, {2, 0, 0}, p);
    EXPECT_NEAR(p.x, 1, 1e-5);
    // The absolute value accepts a quarter turn in either sense; the test fixes the pivot and the
    // distance, not the direction of the turn.
    EXPECT_NEAR(std::fabs(p.y), 1, 1e-5);
    EXPECT_NEAR(p.z, 0, 1e-5);
    // In a frame whose Z row is the world X, a turn about Z turns about world X.
    CMat4 view;
    view.SetRows({0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 0});
    const CMat4 aboutX = RotationAbout({0, 0, 0}, {0, 0, 90}, OrthonormalView(view));
    // Seen in this frame the point (5, 0, 1) is (0, 1, 5). The turn about the frame's Z moves the
    // first two components and keeps the 5, which is world X again on the way back.
    TransformVec3(aboutX, {5, 0, 1}, p);
    EXPECT_NEAR(p.x, 5, 1e-5) << "the axis itself stays";
    EXPECT_NEAR(std::fabs(p.y), 1, 1e-5);
    EXPECT_NEAR(p.z, 0, 1e-5);
}

TEST(XformMath, OnlySelectedVerticesFollowFromTheirStartPositions)
{
    tagVornVertex from[3] = {};
    for (int i = 0; i < 3; ++i) {
        from[i].x = float(i);
        from[i].y = 1;
        from[i].z = 2;
    }
    tagVornVertex to[3];
    std::copy(std::begin(from), std::end(from), to);
    // The flags are set after the copy and in the destination alone, so the test also shows that
    // the selection is read from there and not from the start array.
    to[0].flags = to[2].flags = 1;
    to[1].x = 42; // not selected: left as it is
    const MoveResult moved = MoveSelected(from, to, 3, {1, 2, 3});
    EXPECT_EQ(moved.moved, 2);
    EXPECT_EQ(moved.last, 2);
    EXPECT_FLOAT_EQ(to[0].x, 1);
    EXPECT_FLOAT_EQ(to[2].z, 5);
    EXPECT_FLOAT_EQ(to[1].x, 42);

    // Scaling starts again from the start array, so the move just made has no part in the result:
    // vertex 2 is scaled from x = 2, not from the 3 the move gave it.
    ScaleSelected(from, to, 3, {1, 1, 1}, {2, 0, -0.5f});
    EXPECT_FLOAT_EQ(to[2].x, 3) << "1 + (2 - 1) x 2";
    EXPECT_FLOAT_EQ(to[2].y, 1) << "a factor of 0 collapses onto the centre";
    EXPECT_FLOAT_EQ(to[2].z, 0.5f) << "a negative factor mirrors";
    EXPECT_FLOAT_EQ(to[1].x, 42);
}

// Vertex 0 is the one selected vertex. It is corner 0 of the first face and corner 1 of the
// second, so exactly those two normals should change, wherever the vertex stands in a face.
TEST(XformMath, CornersOfSelectedVerticesTurnAndOthersStay)
{
    tagVornVertex vertices[3] = {};
    vertices[0].flags = 1;
    tagVornTriangle faces[2] = {};
    faces[0].index[0] = 0;
    faces[0].index[1] = 1;
    faces[0].index[2] = 2;
    faces[1].index[0] = 2;
    faces[1].index[1] = 0;
    faces[1].index[2] = 7; // past the vertices: skipped
    for (tagVornTriangle& f : faces)
        for (tagVertex3d& n : f.normals)
            n = {1, 0, 0};
    CMat4 scale = CMat4::FromScaling(2, 1, 1);
    scale.m[12] = 5; // the translation never reaches a direction
    TransformSelectedCorners(faces, 2, vertices, 3, scale, false);
    EXPECT_FLOAT_EQ(faces[0].normals[0].x, 2);
    EXPECT_FLOAT_EQ(faces[0].normals[1].x, 1);
    EXPECT_FLOAT_EQ(faces[1].normals[1].x, 2);
    EXPECT_FLOAT_EQ(faces[1].normals[2].x, 1);
    // This call works on the normals the first one left: 2 is scaled to 4, and normalising then
    // brings it to 1.
    TransformSelectedCorners(faces, 2, vertices, 3, scale, true);
    EXPECT_FLOAT_EQ(faces[0].normals[0].x, 1) << "normalised";
}

TEST(XformMath, ARayMeetsThePlaneUnlessItRunsAlongIt)
{
    // The last two rows have a ray whose product with the normal is 0 and 0.00005. Both are under
    // the limit of 0.0001, so both give the origin instead of a far-off point.
    struct Case {
        const char* what;
        tagVertex3d e, d, n, p, expected;
    } cases[] = {
        {"straight down onto z = 2", {1, 2, 10}, {0, 0, -1}, {0, 0, 1}, {0, 0, 2}, {1, 2, 2}},
        {"slanted", {0, 0, 10}, {0.6f, 0, -0.8f}, {0, 0, -1}, {5, 5, 2}, {6, 0, 2}},
        {"along the plane", {0, 0, 10}, {1, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 0, 0}},
        {"almost along it", {0, 0, 10}, {1, 0, 0.00005f}, {0, 0, 1}, {0, 0, 2}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const tagVertex3d got = IntersectRayPlane(c.e, c.d, c.n, c.p);
        EXPECT_NEAR(got.x, c.expected.x, 1e-4) << c.what;
        EXPECT_NEAR(got.y, c.expected.y, 1e-4) << c.what;
        EXPECT_NEAR(got.z, c.expected.z, 1e-4) << c.what;
    }
}

TEST(XformMath, NormalLengthsStayBetweenAHundredthAndOne)
{
    // The values cover each branch: too long, within the limits, too short and zero. The last has
    // a length of about 1, where rounding may choose either branch without changing the expected
    // length.
    struct Case {
        tagVertex3d normal;
        float length;
    } cases[] = {
        {{5, 0, 0}, 1}, {{0.5f, 0, 0}, 0.5f}, {{0, 0.001f, 0}, 0.01f}, {{0, 0, 0}, 0}, {{0.6f, 0.8f, 0}, 1},
    };
    for (const Case& c : cases) {
        const CVec3 got = ClampNormalLength(c.normal);
        EXPECT_NEAR(std::sqrt(got.LengthSquared()), c.length, 1e-6) << c.normal.x << "," << c.normal.y;
    }
}

TEST(XformMath, ScaleFactorsOfADrag)
{
    EXPECT_FLOAT_EQ(UniformFactor(500), 1.5f);
    EXPECT_FLOAT_EQ(UniformFactor(-1000), 0);
    EXPECT_FLOAT_EQ(UniformFactor(-1500), -0.5f) << "a uniform factor is not clamped";
    // On X, -40 x 0.05 + 1 is -1, which is raised to 0; on Y, 10 x 0.05 + 1 is 1.5.
    const CVec3 f = AxisFactors({-40, 10, 0});
    EXPECT_FLOAT_EQ(f.x, 0) << "clamped from -1";
    EXPECT_FLOAT_EQ(f.y, 1.5f);
    EXPECT_FLOAT_EQ(f.z, 1);
}

TEST(XformMath, WidgetPressesFindTheFirstHandleStrictlyInsideAndIconsTruncateTowardZero)
{
    // The same expressions as the gizmo's own, so that the points below fall exactly on its
    // corners and edges.
    const float c = 50 - 25 * std::tan(0.662888888888889f);
    const float b = 9 * std::sin(0.785f);
    // The midpoint of an edge two handles share, and a corner of three, belong to none.
    const WidgetShape& xAxis = WidgetHandleShape(0);
    // Points 1 and 2 of the X axis are also the first and last points of the X-Y plane, so this
    // edge belongs to both shapes.
    const tagVertex2d shared{(xAxis.points[1].x + xAxis.points[2].x) / 2, (xAxis.points[1].y + xAxis.points[2].y) / 2};
    const struct {
        const char* what;
        float x, y;
        int handle;
    } presses[] = {
        {"the centre", 25, c, kWidgetFreeHandle},
        {"the edge of the X axis and the X-Y plane", shared.x, shared.y, -1},
        {"the corner of the X axis, the X-Y plane and the hexagon", 16, c, -1},
        {"just inside the X axis", 8, 44, 0},
        {"the top of the Y axis", 25, 0.5f, 1},
        {"outside every handle", 5, 5, -1},
        {"below the gizmo", 25, 50 + b, -1},
    };
    for (const auto& p : presses)
        EXPECT_EQ(WidgetHandleAt(p.x, p.y), p.handle) << p.what;

    // Five icons start at x -21; a press up to 19 pixels left of the first still takes it.
    const struct {
        float x, y;
        int icon;
    } icons[] = {{-21, 54, 0},
                 {-21 - 18.5f, 60, 0},
                 {-21 - 19.5f, 60, -1},
                 {-21 + 19 * 4 + 15, 69.9f, 4},
                 {-21 + 19 * 5 + 1, 60, -1},
                 {0, 53.9f, -1},
                 {0, 70, -1}};
    // With the row starting at -21, x = 70 gives 91 / 19, icon 4, and x = 75 gives 96 / 19, index
    // 5, which is past the last icon. The height range includes 54 and excludes 70.
    for (const auto& i : icons)
        EXPECT_EQ(WidgetIconAt(i.x, i.y, 5), i.icon) << i.x << ", " << i.y;

    bool locks[3];
    // Going from handle to locks and back must return the same handle, which holds as long as no
    // two rows of the lock table are equal.
    for (int handle = 0; handle < kWidgetHandles; ++handle) {
        WidgetHandleLocks(handle, locks);
        EXPECT_EQ(WidgetHandleOfLocks(locks), handle);
    }
    const bool all[3] = {true, true, true};
    EXPECT_EQ(WidgetHandleOfLocks(all), -1);
    // The rim counts as inside: (25, 75) is exactly 50 from the centre.
    EXPECT_TRUE(InWidgetArea(25, 75));
    EXPECT_FALSE(InWidgetArea(25, 75.5f));
    EXPECT_EQ(MixColours(0xFFFF0000, 0xFF0000FF), 0xFF7F007Fu);
}

} // namespace
} // namespace kinovane::xformtools
