/*
 * Checks the attribute values through their public Parse, Format and Resolve calls, mostly at the
 * edges: rounding, unknown names, missing marks and buffers one byte too small. Tables of cases
 * cover percentages and flags, while the other tests reuse one value across several parses, so the
 * order of their steps matters.
 */
#include "UiValues.h"

#include <gtest/gtest.h>

namespace kinovane {
namespace {

TEST(UiSizeValue, ResolvesPercentagesWithTheSlightlyLowFactor)
{
    // 50% of 301 is a little under 150.5 and 25% of 10 a little under 2.5, so both round down.
    // Without a "%" the extent plays no part, as with "-10" and "12px"; "x%" has no leading number
    // and counts as 0%.
    struct Case {
        const char* text;
        int extent;
        int expected;
    } cases[] = {
        {"50%", 300, 150}, {"50%", 301, 150}, {"50%", 3, 1},  {"33%", 100, 33}, {"25%", 10, 2},
        {"-10", 500, -10}, {"12px", 99, 12},  {"100%", 0, 0}, {"x%", 80, 0},    {"200%", 7, 14},
    };
    for (const Case& c : cases) {
        CUiSizeValue value;
        EXPECT_EQ(value.Parse(c.text), 0) << c.text;
        EXPECT_EQ(value.Resolve(c.extent), c.expected) << c.text << " of " << c.extent;
    }
}

TEST(UiSizeValue, FormatsWithItsPercentMark)
{
    CUiSizeValue value;
    value.Parse("12px");
    char buffer[16];
    ASSERT_EQ(value.Format(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "12");
    // The blank ends the number but the mark is still found, so the text comes back without the
    // blank.
    value.Parse("40 %");
    ASSERT_EQ(value.Format(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "40%");
    EXPECT_EQ(value.Format(buffer, 2), 1);
}

TEST(UiColorValue, ReadsRedInTheLowByteAndRefusesTextWithoutMark)
{
    // The starting value shows that a refused parse leaves the old colour in place.
    CUiColorValue color(0x123456);
    EXPECT_EQ(color.Parse("ff0000"), 1);
    EXPECT_EQ(color.value, 0x123456u);
    ASSERT_EQ(color.Parse("#ff0000"), 0);
    EXPECT_EQ(color.value, 0xFF0000u); // blue: red is the low byte
    char buffer[16];
    ASSERT_EQ(color.Format(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "#FF0000");
    ASSERT_EQ(color.Parse("#80000005"), 0);
    EXPECT_EQ(color.value, UiSystemColor(5));
    // Ten bytes is the exact fit: the "#", eight digits and the terminator.
    ASSERT_EQ(color.Format(buffer, 10), 0);
    EXPECT_STREQ(buffer, "#80000005");
    EXPECT_EQ(color.Format(buffer, 7), 1);
    ASSERT_EQ(color.Parse("#1g2"), 0); // a non-digit counts as 0
    EXPECT_EQ(color.value, 0x102u);
    ASSERT_EQ(color.Parse("#123456789"), 0); // at most eight digits
    EXPECT_EQ(color.value, 0x12345678u);
}

TEST(UiFlagsValue, OrsKnownNamesAndIgnoresTheRest)
{
    static const UiEnumName names[] = {{"border", 0x40}, {"popup", 0x80}, {"hidden", 0x4}};
    CUiFlagsValue flags(names);
    // An empty token, as after the last "|" or before the first, matches no name here; "hidden"
    // given twice sets 0x4 once.
    struct Case {
        const char* text;
        std::uint32_t expected;
    } cases[] = {{"border|unknown|popup", 0xC0}, {"", 0}, {"BORDER", 0x40}, {"border|", 0x40}, {"bord", 0},
                 {"|hidden|popup|hidden", 0x84}};
    for (const Case& c : cases) {
        EXPECT_EQ(flags.Parse(c.text), 0);
        EXPECT_EQ(flags.value, c.expected) << c.text;
    }
    // 0xC4 is 0x40 + 0x80 + 0x4; the names come out in table order, not by size of their bits.
    flags.value = 0xC4;
    char buffer[32];
    ASSERT_EQ(flags.Format(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "border|popup|hidden");
    EXPECT_EQ(flags.Format(buffer, 10), 1);
}

TEST(UiEnumValue, MatchesWholeNamesOnly)
{
    static const UiEnumName names[] = {{"flat", 0}, {"sunken", 10}, {"raised", 5}};
    CUiEnumValue edge(names, 5);
    edge.Parse("Sunken");
    EXPECT_EQ(edge.value, 10);
    // Starting from 10, a mere prefix must reset the value to 0, which this table also calls
    // "flat".
    edge.Parse("sunk");
    EXPECT_EQ(edge.value, 0);
    char buffer[8] = "keep";
    edge.value = 3;
    EXPECT_EQ(edge.Format(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "keep");
    edge.value = 5;
    // "raised" takes 6 characters and a terminator, so 6 bytes fail and 7 are enough.
    EXPECT_EQ(edge.Format(buffer, 6), 1);
    EXPECT_EQ(edge.Format(buffer, 7), 0);
    EXPECT_STREQ(buffer, "raised");
}

TEST(UiBoolAndNumbers, ParseAsMarkupExpects)
{
    CUiBoolValue flag;
    flag.Parse("TRUE");
    EXPECT_TRUE(flag.value);
    flag.Parse("yes");
    EXPECT_FALSE(flag.value);
    // Five bytes would hold "true" but not "false" with its terminator.
    char small[5];
    EXPECT_EQ(flag.Format(small, sizeof small), 1);

    CUiIntValue number;
    number.Parse("  -42abc");
    EXPECT_EQ(number.value, -42);
    char buffer[16];
    EXPECT_EQ(number.Format(buffer, 15), 1);
    ASSERT_EQ(number.Format(buffer, 16), 0);
    EXPECT_STREQ(buffer, "-42");

    CUiShortValue shortValue;
    shortValue.Parse("70000");
    EXPECT_EQ(shortValue.value, std::int16_t(70000));

    CUiTextValue text;
    text.Parse("a long caption");
    // Seven bytes leave room for six characters, and the cut still counts as success.
    char cut[7];
    ASSERT_EQ(text.Format(cut, sizeof cut), 0);
    EXPECT_STREQ(cut, "a long");
}

} // namespace
} // namespace kinovane
