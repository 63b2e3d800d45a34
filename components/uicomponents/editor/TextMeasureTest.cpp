// Tabbed widths of a line's text: they agree with the system's tabbed extent
// wherever that fits in 16 bits, every prefix alike, and go on past it.
#include "TextMeasure.h"

#include "GdiObjects.h"

#include <gtest/gtest.h>

#include <string>

namespace kinovane::editor {
namespace {

// Given a single stop, GDI repeats it at every multiple, which is the rule the measuring code
// follows. The result carries the height in its high word, so the width is the low word.
int SystemWidth(HDC dc, const std::string& text, int count, int tab)
{
    INT stops[1] = {tab};
    return LOWORD(GetTabbedTextExtentA(dc, text.data(), count, 1, stops));
}

TEST(TextMeasure, EveryPrefixMatchesTheSystemsTabbedExtent)
{
    const CMemoryDc dc(nullptr);
    ASSERT_NE(dc.Dc(), nullptr);
    const std::string texts[] = {"abc", "\tab", "a\tb", "ab\t\tc", "\t", "W\tWW\tx", "iiiiiiii\tW", "a b\t c"};
    // With a tab width of 1 every pixel is a stop, so a tab adds exactly one pixel.
    for (const int tab : {1, 7, 24}) {
        for (const std::string& text : texts) {
            const int count = static_cast<int>(text.size());
            std::vector<int> widths;
            TabbedPrefixWidths(dc.Dc(), text.data(), count, tab, widths);
            ASSERT_EQ(widths.size(), text.size());
            // Both functions are held to the same value, so the one-pass prefixes cannot drift
            // from the single measurement.
            for (int k = 0; k < count; ++k) {
                const int expected = SystemWidth(dc.Dc(), text, k + 1, tab);
                EXPECT_EQ(widths[static_cast<size_t>(k)], expected) << text << " prefix " << k + 1 << " tab " << tab;
                EXPECT_EQ(TabbedWidth(dc.Dc(), text.data(), k + 1, tab), expected)
                    << text << " prefix " << k + 1 << " tab " << tab;
            }
        }
    }
    EXPECT_EQ(TabbedWidth(dc.Dc(), "", 0, 24), 0);
    // Starts with an old value to show that an empty text clears the vector.
    std::vector<int> none = {5};
    TabbedPrefixWidths(dc.Dc(), "", 0, 24, none);
    EXPECT_TRUE(none.empty());
}

TEST(TextMeasure, WidthsPastSixteenBitsKeepGrowing)
{
    const CMemoryDc dc(nullptr);
    SIZE one = {};
    ASSERT_TRUE(GetTextExtentPoint32A(dc.Dc(), "W", 1, &one));
    ASSERT_GT(one.cx, 0);
    // With a "W" 11 pixels wide this gives 6363 + 10 = 6373 characters and a line of 70,103
    // pixels.
    const int count = 70000 / one.cx + 10; // wider than 65,535 pixels
    const std::string line(static_cast<size_t>(count), 'W');
    SIZE whole = {};
    ASSERT_TRUE(GetTextExtentPoint32A(dc.Dc(), line.data(), count, &whole));
    // Without this check the test could pass on a line that still fits in 16 bits.
    ASSERT_GT(whole.cx, 0xFFFF);
    EXPECT_EQ(TabbedWidth(dc.Dc(), line.data(), count, 24), whole.cx);
    std::vector<int> widths;
    TabbedPrefixWidths(dc.Dc(), line.data(), count, 24, widths);
    EXPECT_EQ(widths.back(), whole.cx);
    // A sum that wrapped at 16 bits would fall back to a small value and break the order.
    EXPECT_TRUE(std::is_sorted(widths.begin(), widths.end()));
}

} // namespace
} // namespace kinovane::editor
