/*
 * Checks the picker's angle arithmetic directly and its dragging and painting through a real
 * window. The fixture creates the picker inside a recording parent, sends it mouse messages at
 * points computed from angles, and stores the start and sweep seen at each change notification.
 * Painting is checked by reading single pixels from a bitmap. Points are rounded to whole pixels,
 * so results of drags are compared with a tolerance.
 */
#include <gtest/gtest.h>

#include "AnglePicker.h"
#include "WindowCapture.h"

#include <cmath>
#include <vector>

using namespace kinovane::uikit;
using kinovane::testing::CMemoryBitmap;
using kinovane::testing::CRecordingWindow;
using kinovane::testing::SendMouse;

namespace {

// A picker of 101 x 101 pixels: the centre is (50, 50), the disc's radius 46.
class AnglePickerTest : public ::testing::Test {
protected:
    // The picker's notify window is its parent, whose hook records the values at the moment of the
    // message, so intermediate steps of a drag can be checked too.
    void SetUp() override
    {
        ASSERT_TRUE(picker_.Create(parent_.Handle(), RECT{0, 0, 101, 101}));
        picker_.SetNotifyWindow(parent_.Handle());
        parent_.onMessage = [this](UINT message, WPARAM, LPARAM lParam, LRESULT*) {
            if (message == kAnglePickerChanged && reinterpret_cast<HWND>(lParam) == picker_.Handle())
                seen_.push_back({picker_.Start(), picker_.Sweep()});
            return false;
        };
    }
    // The inverse of AngleOfPoint for the fixture's centre. Rounding shifts the angle by up to
    // about 1 degree at radius 40: At(359) is (90, 51), which reads back as 358.57.
    static POINT At(double degrees, double radius = 40)
    {
        const double a = degrees * 3.14159265358979 / 180;
        return POINT{50 + LONG(std::lround(radius * std::cos(a))), 50 - LONG(std::lround(radius * std::sin(a)))};
    }
    void Mouse(UINT message, POINT p)
    {
        // The key state tells which buttons are down, so it is empty for the release.
        SendMouse(picker_.Handle(), message, p.x, p.y, message == WM_LBUTTONUP ? 0 : MK_LBUTTON);
    }
    // Presses at the first angle, moves through the others, releases at the last.
    void Drag(std::vector<double> angles)
    {
        Mouse(WM_LBUTTONDOWN, At(angles.front()));
        // The first move repeats the press position, so a path of n angles makes n + 1 changes
        // when the press takes an edge.
        for (double a : angles)
            Mouse(WM_MOUSEMOVE, At(a));
        Mouse(WM_LBUTTONUP, At(angles.back()));
    }

    struct Seen {
        float start, sweep;
    };
    // Declared before the picker, so it is destroyed after it and the child window does not
    // outlive its parent.
    CRecordingWindow parent_;
    CAnglePicker picker_{RGB(255, 0, 0)};
    std::vector<Seen> seen_;
};

} // namespace

// Covers the centre, the four axes, the middle of each quadrant and a point one pixel below east,
// where the angle must come out just under 360 and not just below 0.
TEST(AngleOfPoint, CountsCounterClockwiseFromEastWithYUp)
{
    const RECT client{0, 0, 101, 101};
    const struct {
        POINT point;
        double angle;
    } cases[] = {
        {{50, 50}, 0},   {{90, 50}, 0},
        {{50, 10}, 90},  {{10, 50}, 180},
        {{50, 90}, 270}, {{90, 10}, 45},
        {{10, 10}, 135}, {{10, 90}, 225},
        {{90, 90}, 315}, {{90, 51}, 360 - std::atan(1.0 / 40) * 57.29577951307855},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(AngleOfPoint(client, c.point), c.angle, 1e-9) << c.point.x << "," << c.point.y;
}

TEST(AnglePickerClamp, SweepLimitsAndTheStartMaximumBoundTheSweep)
{
    // No window is created: ClampSweep works on the stored limits alone.
    CAnglePicker picker(0);
    EXPECT_EQ(picker.ClampSweep(300, 400), 400) << "without sweep limits nothing is clamped";
    picker.SetStartLimits(0, 120);
    picker.SetSweepLimits(0, 90);
    // The first row is cut by the start maximum (120 - 100), the second by the sweep maximum; the
    // third is allowed as it is, and the last starts at the maximum and has no room left.
    const struct {
        float start, sweep, allowed;
    } cases[] = {{100, 50, 20}, {0, 200, 90}, {10, 40, 40}, {120, 10, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(picker.ClampSweep(c.start, c.sweep), c.allowed) << c.start << " + " << c.sweep;
    // A minimum above 0 is enough to switch clamping on, even though the maximum is a full turn.
    picker.SetSweepLimits(10, 360);
    EXPECT_EQ(picker.ClampSweep(0, 5), 10) << "the sweep minimum";
}

TEST_F(AnglePickerTest, DraggingAnEdgeStaysInsideTheLimits)
{
    // The first angle of each path must lie on the edge to be dragged: with start 30 and sweep 60,
    // 30 takes the start and 90 the end. In the last row the drag to 170 asks for a sweep of 70,
    // and the start maximum of 120 leaves 20.
    const struct {
        const char* name;
        float start, sweep, startMax, sweepMax;
        std::vector<double> path;
        float expectedStart, expectedSweep;
    } cases[] = {
        {"the end edge a full turn", 0, 90, 360, 360, {90, 180, 270, 350, 359}, 0, 359},
        {"the end edge back over the start", 30, 60, 360, 360, {90, 40, 20}, 30, 350},
        {"the start edge", 30, 60, 360, 360, {30, 60}, 60, 60},
        {"the start past its maximum", 30, 60, 180, 360, {30, 200}, 0, 60},
        {"the sweep past its limits", 100, 10, 120, 90, {110, 170}, 100, 20},
    };
    for (const auto& c : cases) {
        // The picker is shared by all rows and keeps its limits, so every row sets all four values
        // again.
        picker_.SetStart(c.start);
        picker_.SetSweep(c.sweep);
        picker_.SetStartLimits(0, c.startMax);
        picker_.SetSweepLimits(0, c.sweepMax);
        seen_.clear();
        Drag(c.path);
        EXPECT_NEAR(picker_.Start(), c.expectedStart, 1.5) << c.name;
        EXPECT_NEAR(picker_.Sweep(), c.expectedSweep, 1.5) << c.name;
        ASSERT_FALSE(seen_.empty()) << c.name;
        for (const Seen& s : seen_)
            EXPECT_GE(s.sweep, 0) << c.name;
        EXPECT_EQ(picker_.DragHandle(), CAnglePicker::kNone) << c.name << ": released";
        EXPECT_NE(GetCapture(), picker_.Handle()) << c.name;
    }
}

// The press at 180 is 90 degrees from the end edge and 180 from the start. The later move to 100
// is within reach of the end edge but must change nothing, because no drag was begun.
TEST_F(AnglePickerTest, AClickAwayFromBothEdgesStartsNothing)
{
    picker_.SetStart(0);
    picker_.SetSweep(90);
    Mouse(WM_LBUTTONDOWN, At(180));
    EXPECT_EQ(picker_.DragHandle(), CAnglePicker::kNone);
    EXPECT_NE(GetCapture(), picker_.Handle());
    Mouse(WM_MOUSEMOVE, At(100));
    Mouse(WM_LBUTTONUP, At(100));
    EXPECT_TRUE(seen_.empty());
    EXPECT_EQ(picker_.Start(), 0);
    EXPECT_EQ(picker_.Sweep(), 90);

    // The edges are taken within 20 degrees; the nearer one wins.
    const struct {
        double angle;
        int edge;
    } cases[] = {{0, CAnglePicker::kStartEdge}, {19, CAnglePicker::kStartEdge}, {25, CAnglePicker::kNone},
                 {50, CAnglePicker::kNone},     {75, CAnglePicker::kEndEdge},   {105, CAnglePicker::kEndEdge},
                 {115, CAnglePicker::kNone}};
    for (const auto& c : cases)
        EXPECT_EQ(picker_.HitTest(At(c.angle)), c.edge) << c.angle;
}

// With a start maximum of 180 the lower half of the disc is barred, and the slice covers the upper
// right quarter.
TEST_F(AnglePickerTest, PaintsTheSliceTheBarredStartsAndTheEndEdge)
{
    picker_.SetStart(0);
    picker_.SetSweep(90);
    picker_.SetStartLimits(0, 180);
    CMemoryBitmap bitmap(101, 101);
    kinovane::testing::PaintInto(picker_.Handle(), bitmap);
    EXPECT_EQ(bitmap.Pixel(At(45, 30).x, At(45, 30).y), RGB(255, 0, 0)) << "inside the slice";
    EXPECT_EQ(bitmap.Pixel(At(135, 30).x, At(135, 30).y), GetSysColor(COLOR_WINDOW)) << "free disc";
    EXPECT_EQ(bitmap.Pixel(At(270, 30).x, At(270, 30).y), GetSysColor(COLOR_BTNFACE)) << "no start allowed";
    // The end edge at 90 degrees is the line from (50, 4) to the centre, drawn over the slice's
    // border.
    EXPECT_EQ(bitmap.Pixel(50, 30), RGB(255, 255, 0)) << "the end edge";
    // Pixel 0 is the frame and the disc begins at 4, so this pixel shows the plain background,
    // which also tells the disabled state below.
    EXPECT_EQ(bitmap.Pixel(2, 2), GetSysColor(COLOR_WINDOW)) << "the corner inside the frame";

    EnableWindow(picker_.Handle(), FALSE);
    kinovane::testing::PaintInto(picker_.Handle(), bitmap);
    EXPECT_EQ(bitmap.Pixel(2, 2), GetSysColor(COLOR_BTNFACE));
}
