/*
 * Checks the two grid builders against lines worked out by hand: their number, end points and
 * colours, the coarser spacing at small scales, and the settings that are refused. Grid fills in
 * two different colours, so that major and minor lines can be told apart. The output vectors start
 * empty because the builders append.
 */
#include "GridLines.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kinovane {
namespace {

constexpr ULONG kMinor = 0xFF111111, kMajor = 0xFF999999;

GridSettings Grid(float radius, float spacing, LONG major = 5)
{
    return GridSettings{radius, spacing, major, kMinor, kMajor};
}

TEST(GridLines, PerspectiveGridOf300By10Has61LinesEachWayWithEveryFifthMajor)
{
    std::vector<WorldLine> lines;
    ASSERT_TRUE(BuildWorldGrid(Grid(300, 10), lines));
    ASSERT_EQ(lines.size(), 122u);
    for (int i = 0; i < 61; ++i) {
        const WorldLine& alongZ = lines[std::size_t(i)];
        // The 61 lines along z come first, so the lines along x start at index 61.
        const WorldLine& alongX = lines[std::size_t(61 + i)];
        const float at = -300.0f + 10.0f * float(i);
        EXPECT_FLOAT_EQ(alongZ.from.x, at);
        EXPECT_FLOAT_EQ(alongZ.from.z, -300);
        EXPECT_FLOAT_EQ(alongZ.to.z, 300);
        EXPECT_FLOAT_EQ(alongX.from.z, at);
        EXPECT_FLOAT_EQ(alongX.to.x, 300);
        EXPECT_EQ(alongZ.from.y, 0);
        const ULONG expected = std::abs(i - 30) % 5 == 0 ? kMajor : kMinor;
        EXPECT_EQ(alongZ.color, expected) << i;
        EXPECT_EQ(alongX.color, expected) << i;
    }
}

TEST(GridLines, PerspectiveGridOfAnEvenCountGainsTheCentreLine)
{
    std::vector<WorldLine> lines;
    ASSERT_TRUE(BuildWorldGrid(Grid(25, 10), lines)); // 5 lines: 2 * 25 / 10 = 5, already odd
    EXPECT_EQ(lines.size(), 10u);
    // Without this the second grid would be added to the ten lines already there.
    lines.clear();
    ASSERT_TRUE(BuildWorldGrid(Grid(20, 10), lines)); // 4 becomes 5, from -20 to 20
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_FLOAT_EQ(lines[0].from.x, -20);
    EXPECT_FLOAT_EQ(lines[4].from.x, 20);
}

TEST(GridLines, OrthographicGridDoublesItsSpacingUntilAStepIsFivePixels)
{
    std::vector<tagDeviceVertex> vertices;
    ASSERT_TRUE(BuildScreenGrid(Grid(300, 10), 0.1f, 100, 50, vertices));
    // Spacing 80 at 0.1 pixels a unit: steps of 8 pixels, h = 2 * trunc(300 / 80) = 6.
    ASSERT_EQ(vertices.size(), 4u * 7u);
    EXPECT_FLOAT_EQ(vertices[0].x, 100 - 3 * 8);
    // Two vertices make a line, so index 2 opens the second one, a step of 8 further right.
    EXPECT_FLOAT_EQ(vertices[2].x, 100 - 2 * 8);
    EXPECT_FLOAT_EQ(vertices[0].y, 50 - 24);
    EXPECT_FLOAT_EQ(vertices[1].y, 50 + 24);
    EXPECT_EQ(vertices[0].z, kGridDepth);
    EXPECT_EQ(vertices[0].rhw, 1.0f);
    EXPECT_EQ(vertices[6].color, kMajor) << "the centre line";
    EXPECT_EQ(vertices[0].color, kMinor);
    // The seven vertical lines take 14 vertices.
    const tagDeviceVertex& firstHorizontal = vertices[14];
    EXPECT_FLOAT_EQ(firstHorizontal.x, 100 - 24);
    EXPECT_FLOAT_EQ(firstHorizontal.y, 50 - 24);
}

TEST(GridLines, GridsThatCannotBeDrawnDrawNothing)
{
    struct Case {
        const char* what;
        GridSettings grid;
        float scale;
    };
    // The scales keep a step well above 5 pixels, so no spacing is doubled and the last case
    // really asks for 2,000,001 lines.
    const Case cases[] = {
        {"spacing 0", Grid(300, 0), 3},
        {"negative spacing", Grid(300, -10), 3},
        {"spacing not a number", Grid(300, std::nanf("")), 3},
        {"major spacing 0", Grid(300, 10, 0), 3},
        {"more than 10,000 lines each way", Grid(1e6f, 1), 1000},
    };
    for (const Case& c : cases) {
        std::vector<tagDeviceVertex> vertices;
        std::vector<WorldLine> lines;
        EXPECT_FALSE(BuildScreenGrid(c.grid, c.scale, 0, 0, vertices)) << c.what;
        EXPECT_FALSE(BuildWorldGrid(c.grid, lines)) << c.what;
        EXPECT_TRUE(vertices.empty() && lines.empty()) << c.what;
    }
    std::vector<WorldLine> lines;
    EXPECT_TRUE(BuildWorldGrid(Grid(4999, 1), lines)) << "9,999 lines each way are drawn";
    // 2 * 5000 / 1 is 10,000, and the centre line makes it one too many.
    EXPECT_FALSE(BuildWorldGrid(Grid(5000, 1), lines)) << "10,001 are not";
}

TEST(GridLines, DeviceColoursSwapRedAndBlue)
{
    EXPECT_EQ(DeviceColor(0xFF0000FFu), 0xFFFF0000u);
    // 0x12 and 0x56 change places; 0x80 and 0x34 stay.
    EXPECT_EQ(DeviceColor(0x80123456u), 0x80563412u);
}

} // namespace
} // namespace kinovane
