/*
 * Table-driven checks of the text helpers and of the colour blend LerpColor. They call plain
 * functions and need no window.
 */
#include <gtest/gtest.h>

#include "AnsiText.h"
#include "LerpColor.h"

using namespace kinovane::uikit;

TEST(WrapText, BreaksAtTheNextBlankOnceALineIsFull)
{
    // In the second row a line may exceed the 5 columns, since breaks come after the word that
    // fills the line. The third row shows a mixed run of spaces and a tab replaced by one line
    // end.
    struct Case {
        const char* text;
        size_t columns;
        const char* wrapped;
    } cases[] = {
        {"short", 10, "short"},
        {"one two three four", 5, "one two\r\nthree\r\nfour"},
        {"one  \t two", 3, "one\r\ntwo"},
        {"abcdefghij", 4, "abcdefghij"},        // no blank: unbroken
        {"abcdef   ", 3, "abcdef   "},          // only blanks follow
        {"ab\ncd ef gh", 4, "ab\ncd ef\r\ngh"}, // a line feed restarts the count
        {"", 4, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WrapText(c.text, c.columns), c.wrapped) << c.text;
}

// "apple" against "Banana" is the telling pair: by byte value the capital B would sort first.
TEST(AnsiText, ComparesWithoutCase)
{
    EXPECT_EQ(CompareNoCase("Apple", "apple"), 0);
    EXPECT_LT(CompareNoCase("apple", "Banana"), 0);
    EXPECT_GT(CompareNoCase("b", "A"), 0);
}

// A channel moves from a to b by the fraction t and loses its decimals: 51 towards 255 at 0.65 is
// 183.6 and gives 183. The fractions 0 and 1 must return the two colours exactly.
TEST(LerpColor, InterpolatesEachChannelTruncated)
{
    struct Case {
        COLORREF a, b;
        double t;
        COLORREF expected;
    } cases[] = {
        {RGB(0, 0, 0), RGB(255, 255, 255), 0.5, RGB(127, 127, 127)},
        {RGB(10, 20, 30), RGB(10, 20, 30), 0.65, RGB(10, 20, 30)},
        {RGB(200, 0, 100), RGB(0, 200, 100), 0.65, RGB(70, 130, 100)},
        {RGB(51, 153, 255), RGB(255, 255, 255), 0.65, RGB(183, 219, 255)},
        {RGB(255, 0, 0), RGB(0, 0, 255), 0.0, RGB(255, 0, 0)},
        {RGB(255, 0, 0), RGB(0, 0, 255), 1.0, RGB(0, 0, 255)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LerpColor(c.a, c.b, c.t), c.expected) << std::hex << c.a << " " << c.b << " " << c.t;
}
