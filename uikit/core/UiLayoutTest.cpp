// Element rectangles from markup: sizes, percentages, origins, frames.
#include "UiTestHost.h"

#include <gtest/gtest.h>

namespace kinovane::testing {
namespace {

// RECT has no equality operator, so rectangles are compared as text, such as (10,20)-(110,60),
// which also makes a failure readable.
std::string Describe(const RECT& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

// The origin tells which point of the element x and y place. Centring takes off half the size: 50
// - 100 / 2 = 0. Right and bottom origins take off the size and one more, so x=100 with width 100
// starts at -1 and ends at 99. An unknown origin counts as the top left corner.
TEST(UiLayout, RectanglesFollowSizesPercentagesAndOrigins)
{
    // Percentages are taken of the parent and rounded down: 50% of 301 is 150. In the last row the
    // left edge is 150 - 21 / 2 = 140 and the top 100 - 11 / 2 = 95, in integer division. Text
    // that is no number reads as 0, and "12px" as 12.
    struct Case {
        const char* attributes;
        RECT expected; // in the parent, which is 301 x 200
    } cases[] = {
        {"x='10' y='20' width='100' height='40'", {10, 20, 110, 60}},
        {"x='50' y='20' width='100' height='40' origin='center'", {0, 0, 100, 40}},
        {"x='100' y='40' width='100' height='40' origin='bottom_right'", {-1, -1, 99, 39}},
        {"x='100' y='40' width='100' height='40' origin='top_center'", {50, 40, 150, 80}},
        {"x='100' y='40' width='100' height='40' origin='top_right'", {-1, 40, 99, 80}},
        {"x='100' y='40' width='100' height='40' origin='right_center'", {-1, 20, 99, 60}},
        {"x='100' y='40' width='100' height='40' origin='bottom_center'", {50, -1, 150, 39}},
        {"x='100' y='40' width='100' height='40' origin='bottom_left'", {100, -1, 200, 39}},
        {"x='100' y='40' width='100' height='40' origin='left_center'", {100, 20, 200, 60}},
        {"x='100' y='40' width='100' height='40' origin='nowhere'", {100, 40, 200, 80}},
        {"x='0' y='0' width='50%' height='50%'", {0, 0, 150, 100}},
        {"x='10%' y='10%' width='100%' height='25%'", {30, 20, 331, 70}},
        {"x='-5' y='-6' width='7' height='8'", {-5, -6, 2, 2}},
        {"width='abc' height='12px'", {0, 0, 0, 12}},
        {"x='50%' y='50%' width='21' height='11' origin='center'", {140, 95, 161, 106}},
    };
    for (const Case& c : cases) {
        UiFixture ui;
        ui.Load(std::string("<ui><window name='p' width='301' height='200'><window name='e' ") + c.attributes +
                "/></window></ui>");
        CUiElement* e = ui.Find("e");
        ASSERT_NE(e, nullptr) << c.attributes;
        EXPECT_EQ(Describe(e->GetRect()), Describe(c.expected)) << c.attributes;
    }
}

// A border takes 1 from each side and a raised or sunken edge 2, and the two add up: with 3, the
// 60 x 30 element keeps a client area from (3,3) to (57,27). A flat edge takes nothing.
TEST(UiLayout, FramesShrinkTheClientRectangle)
{
    struct Case {
        const char* attributes;
        int frame;
        RECT client;
    } cases[] = {
        {"", 0, {0, 0, 60, 30}},
        {"border='true'", 1, {1, 1, 59, 29}},
        {"edge='raised'", 2, {2, 2, 58, 28}},
        {"border='true' edge='sunken'", 3, {3, 3, 57, 27}},
        {"style='border' edge='flat'", 1, {1, 1, 59, 29}},
    };
    for (const Case& c : cases) {
        UiFixture ui;
        ui.Load(std::string("<ui><window name='e' x='20' y='10' width='60' height='30' ") + c.attributes + "/></ui>");
        CUiElement* e = ui.Find("e");
        EXPECT_EQ(e->GetFrameWidth(), c.frame) << c.attributes;
        EXPECT_EQ(Describe(e->GetClientRect()), Describe(c.client)) << c.attributes;
        RECT inParent = c.client;
        OffsetRect(&inParent, 20, 10);
        EXPECT_EQ(Describe(e->GetClientRectInParent()), Describe(inParent)) << c.attributes;
    }
}

TEST(UiLayout, RectanglesInTopAddEveryAncestor)
{
    UiFixture ui;
    ui.Load("<ui><window name='a' x='10' y='20' width='200' height='100'>"
            "<window name='b' x='5' y='6' width='50' height='40' border='true'/></window></ui>");
    CUiElement* b = ui.Find("b");
    // The corner of b is at 10 + 5 = 15 and 20 + 6 = 26; the client rectangle is 1 further in on
    // each side for the border.
    EXPECT_EQ(Describe(b->GetRectInTop()), Describe({15, 26, 65, 66}));
    EXPECT_EQ(Describe(b->GetClientRectInTop()), Describe({16, 27, 64, 65}));
    POINT point{1, 2};
    // Points count from the outer corner of b, not from inside its border: 15 + 1 = 16 and 26 + 2
    // = 28. Null stands for the top. The second call goes on from this result and takes off the
    // corner of a: 16 - 10 = 6.
    ui.root.MapPoints(b, nullptr, &point, 1);
    EXPECT_EQ(point.x, 16);
    EXPECT_EQ(point.y, 28);
    ui.root.MapPoints(nullptr, ui.Find("a"), &point, 1);
    EXPECT_EQ(point.x, 6);
    EXPECT_EQ(point.y, 8);
}

TEST(UiLayout, WithoutParentTheRawPercentIsUsed)
{
    CUiElement lone;
    lone.SetAttribute("width", "50%");
    EXPECT_EQ(lone.GetWidth(), 50);
}

TEST(UiLayout, AttributesReadBackAsStored)
{
    UiFixture ui;
    ui.Load("<ui><window name='e' x='25%' edge='Sunken' origin='center' style='border|popup|junk' "
            "textcolor='#00ff00' visible='true'/></ui>");
    CUiElement* e = ui.Find("e");
    // Values come back in one fixed form: known names in lower case, colours with upper case
    // digits, the percent sign kept and the unknown style dropped.
    EXPECT_EQ(TextOf(e, "x"), "25%");
    EXPECT_EQ(TextOf(e, "edge"), "sunken");
    EXPECT_EQ(TextOf(e, "origin"), "center");
    EXPECT_EQ(TextOf(e, "style"), "border|popup");
    EXPECT_EQ(TextOf(e, "textcolor"), "#00FF00");
    EXPECT_EQ(TextOf(e, "visible"), ""); // an operation, not a stored value
    EXPECT_EQ(TextOf(e, "nosuch"), "<none>");
}

TEST(UiLayout, StyleOperationsKeepTheirBits)
{
    UiFixture ui;
    ui.Load("<ui><window name='e' width='10' height='10'/></ui>");
    ui.Start();
    CUiElement* e = ui.Find("e");
    e->SetAttribute("enabled", "false");
    EXPECT_FALSE(e->IsEnabled());
    e->SetAttribute("enabled", "true");
    EXPECT_TRUE(e->IsEnabled());
    e->SetAttribute("tabstop", "true");
    EXPECT_EQ(e->TestStyle(uiStyleTabStop), uiStyleTabStop);
    e->SetAttribute("visible", "false");
    EXPECT_FALSE(e->IsVisible());
    // The hidden bit was set just above and must show in the answer. The border bit, passed
    // second, gives the frame width of 1.
    EXPECT_EQ(e->ModifyStyle(uiStyleHidden, uiStyleBorder) & uiStyleHidden, uiStyleHidden);
    EXPECT_EQ(e->GetFrameWidth(), 1);
}

TEST(UiLayout, HidingWithRedrawRepaintsTheAreaItCovered)
{
    UiFixture ui;
    ui.Load("<ui><window name='e' x='10' y='20' width='30' height='40'/></ui>");
    ui.Start();
    // Starting may leave dirty areas of its own; clearing them makes the count below belong to
    // Show alone.
    ui.root.ClearDirtyRects();
    ui.Find("e")->Show(false, true);
    ASSERT_EQ(ui.root.GetDirtyRects().size(), 1u);
    EXPECT_EQ(ui.root.GetDirtyRects()[0].right, 40);
    EXPECT_EQ(ui.root.GetDirtyRects()[0].bottom, 60);
    ui.Find("e")->Show(false, true); // unchanged: nothing
    EXPECT_EQ(ui.root.GetDirtyRects().size(), 1u);
}

TEST(UiLayout, SetRectAndSetPositionStorePlainValues)
{
    UiFixture ui;
    ui.Load("<ui><window name='p' width='400' height='300'><window name='e' width='50%'/></window></ui>");
    CUiElement* e = ui.Find("e");
    // SetRect drops the percent flag, so 25 - 5 = 20 is a plain width. With the flag kept it would
    // be 20% of 400, which is 80. SetPosition further down does keep it.
    e->SetRect({5, 6, 25, 46});
    EXPECT_EQ(Describe(e->GetRect()), Describe({5, 6, 25, 46}));
    e->SetAttribute("width", "50%");
    e->SetPosition(1, 2, 10, 20);
    // The percent flag of the width is kept: 10% of 400.
    EXPECT_EQ(e->GetWidth(), 40);
}

} // namespace
} // namespace kinovane::testing
