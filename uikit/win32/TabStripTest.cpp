// The tab strip's measure: tabs at their natural widths after the margin
// while the strip's even share holds them, each cut to that share when it
// does not, the hit test matching the rectangles, and the width that keeps
// every tab whole.
#include "TabStrip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kinovane {
namespace {

std::string Describe(const RECT& r)
{
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
           std::to_string(r.bottom);
}

TEST(TabStrip, TabsKeepTheirWidthsUntilTheStripsShareCutsThem)
{
    struct Case {
        int stripWidth;
        std::vector<int> naturals;
        std::vector<int> lefts; // each tab's left edge; its right edge is the next tab's left
        int end;                // the right edge of the last tab
    };
    const Case cases[] = {
        // (208 - 8) / 3 = 66 holds every tab.
        {208, {60, 40, 66}, {18, 78, 118}, 184},
        // (158 - 8) / 3 = 50 cuts the first and the last.
        {158, {60, 40, 66}, {18, 68, 108}, 158},
        // A strip narrower than its margin leaves no room to any tab.
        {5, {60, 40}, {18, 18}, 18},
        {108, {}, {}, 18},
    };
    for (const Case& c : cases) {
        const RECT strip{10, 100, 10 + c.stripWidth, 120};
        const CTabStrip tabs(strip, c.naturals);
        ASSERT_EQ(tabs.Count(), c.naturals.size());
        for (size_t i = 0; i < c.lefts.size(); ++i) {
            const int right = i + 1 < c.lefts.size() ? c.lefts[i + 1] : c.end;
            EXPECT_EQ(Describe(tabs.TabRect(i)), Describe(RECT{c.lefts[i], 100, right, 120}))
                << "strip " << c.stripWidth << " tab " << i;
        }
        EXPECT_EQ(Describe(tabs.TabRect(c.naturals.size())), "0 0 0 0") << "past the last tab";
    }
}

TEST(TabStrip, TheHitTestFindsTheTabWhoseRectangleHoldsThePoint)
{
    const CTabStrip tabs(RECT{10, 100, 218, 120}, {60, 40, 66});
    struct Case {
        POINT point;
        int tab;
    };
    const Case cases[] = {
        {{17, 110}, -1},  // the margin
        {{18, 110}, 0},   // the first tab's left edge
        {{77, 119}, 0},   // its last column, bottom row
        {{78, 100}, 1},   // the next tab's first column
        {{183, 110}, 2},  // the last tab's last column
        {{184, 110}, -1}, // the strip after the tabs
        {{50, 99}, -1},   // above the strip
        {{50, 120}, -1},  // below it
    };
    for (const Case& c : cases)
        EXPECT_EQ(tabs.TabAt(c.point), c.tab) << c.point.x << ", " << c.point.y;
    for (size_t i = 0; i < tabs.Count(); ++i) {
        const RECT r = tabs.TabRect(i);
        EXPECT_EQ(tabs.TabAt({(r.left + r.right) / 2, (r.top + r.bottom) / 2}), int(i));
    }
}

TEST(TabStrip, TheWholeWidthKeepsEveryTabWholeAndAPixelLessCutsTheWidest)
{
    for (const std::vector<int>& naturals : {std::vector<int>{84, 74, 59, 74}, std::vector<int>{30}}) {
        const int whole = CTabStrip::WholeWidth(naturals);
        const CTabStrip wide(RECT{0, 0, whole, 20}, naturals);
        for (size_t i = 0; i < naturals.size(); ++i) {
            const RECT r = wide.TabRect(i);
            EXPECT_EQ(r.right - r.left, naturals[i]) << i;
        }
        const CTabStrip narrow(RECT{0, 0, whole - 1, 20}, naturals);
        const RECT first = narrow.TabRect(0);
        EXPECT_LT(first.right - first.left, naturals[0]);
    }
    EXPECT_EQ(CTabStrip::WholeWidth({}), CTabStrip::kMargin);
}

// A picture and a caption each widen a tab; a longer caption in the same
// font gives a wider tab.
TEST(TabStrip, ANaturalWidthGrowsWithItsPictureAndCaption)
{
    HDC screen = GetDC(nullptr);
    const HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    const int bare = CTabStrip::NaturalWidth(screen, font, false, nullptr, 0);
    const int pictured = CTabStrip::NaturalWidth(screen, font, true, nullptr, 0);
    const int shortCaption = CTabStrip::NaturalWidth(screen, font, true, L"Model", 5);
    const int longCaption = CTabStrip::NaturalWidth(screen, font, true, L"Animations", 10);
    ReleaseDC(nullptr, screen);
    EXPECT_GT(pictured, bare);
    EXPECT_GT(shortCaption, pictured + 5);
    EXPECT_GT(longCaption, shortCaption);
}

} // namespace
} // namespace kinovane
