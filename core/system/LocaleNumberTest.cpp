/*
 * Tests the number formatting against real system locales: grouped and ungrouped output, refused
 * input, and the two functions that use the user's own locale. The first tests name their locale,
 * so they can compare with literal texts. For the user's locale the right text is not known in
 * advance, so FormatNumberInLocale supplies it. Failure cases also check that the caller's text is
 * unchanged.
 */
#include "LocaleNumber.h"
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {
// The three differ in what is tested: US English groups by three with commas, German swaps the
// roles of comma and point, and Indian English groups by three and then by two.
const LCID kEnglishUS = MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT);
const LCID kGerman = MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT);
const LCID kEnglishIndia = MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_INDIA), SORT_DEFAULT);
} // namespace

TEST(FormatNumberInLocale, WritesTheLocaleNumberFormat)
{
    struct Case {
        LCID locale;
        const char* input;
        int digits;
        const char* expected;
    };
    // "2.675" tells decimal from binary rounding: as a double it lies slightly below 2.675 and
    // would round to 2.67.
    const Case cases[] = {
        {kEnglishUS, "1234.5", 2, "1,234.50"},
        {kEnglishUS, "-0.5", 2, "-0.50"},
        {kEnglishUS, ".5", 2, "0.50"},    // the leading zero of the locale
        {kEnglishUS, "2.675", 2, "2.68"}, // rounded as decimal text
        {kEnglishUS, "1234567", 0, "1,234,567"},
        {kGerman, "1234.5", 2, "1.234,50"},
        {kGerman, "-1234567", 0, "-1.234.567"},
        {kEnglishIndia, "1234567", 0, "12,34,567"}, // groups of three, then two
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " in locale " + std::to_string(c.locale));
        char text[32] = {};
        std::strcpy(text, c.input);
        EXPECT_TRUE(FormatNumberInLocale(c.locale, text, sizeof text, c.digits));
        EXPECT_STREQ(text, c.expected);
    }
}

// Read-outs keep the locale's separators and negative form but never group:
// a thousand in the comma locale is "1234,500000", not "1.234,500000".
TEST(FormatNumberInLocale, UngroupedKeepsTheSeparatorsAndTheNegativeForm)
{
    struct Case {
        LCID locale;
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {kEnglishUS, "1234.5", "1234.500000"},
        {kGerman, "1234.5", "1234,500000"},
        {kGerman, "-0.5", "-0,500000"},
        {kEnglishIndia, "1234567", "1234567.000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " in locale " + std::to_string(c.locale));
        char text[32] = {};
        std::strcpy(text, c.input);
        // Six fractional digits and no grouping: only the grouping is switched off, so German
        // still writes the comma, the leading zero and the minus sign.
        EXPECT_TRUE(FormatNumberInLocale(c.locale, text, sizeof text, 6, false));
        EXPECT_STREQ(text, c.expected);
    }
}

TEST(FormatNumberInLocale, FailureLeavesTheTextAsItWas)
{
    struct Case {
        const char* input;
        int size;
        int digits;
        const char* why;
    };
    const Case cases[] = {
        {"abc", 32, 2, "no number"},
        {"1.2.3", 32, 2, "two decimal points"},
        {"1234567.5", 12, 2, "1,234,567.50 needs 13 bytes"},
        {"1.5", 32, -1, "negative digit count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The array has 32 bytes in every case; c.size is only what the function is told, so the
        // 12-byte case tests the stated limit.
        char text[32] = {};
        std::strcpy(text, c.input);
        EXPECT_FALSE(FormatNumberInLocale(kEnglishUS, text, c.size, c.digits));
        EXPECT_STREQ(text, c.input);
    }
}

TEST(FormatNumberInLocale, RefusesBuffersItCannotRead)
{
    EXPECT_FALSE(FormatNumberInLocale(kEnglishUS, nullptr, 32, 2));
    char text[4] = {'1', '2', '3', '4'}; // no terminator inside the buffer
    EXPECT_FALSE(FormatNumberInLocale(kEnglishUS, text, sizeof text, 0));
    // The text has no terminator, so its four bytes are compared directly; a string comparison
    // would read past the array.
    EXPECT_EQ(std::memcmp(text, "1234", 4), 0);
    char empty[1] = {'\0'};
    EXPECT_FALSE(FormatNumberInLocale(kEnglishUS, empty, 0, 0));
}

TEST(FormatLocaleNumber, UsesTheUserLocale)
{
    char expected[32] = "-9876.125";
    // Asserted, because after a failure expected would still hold the plain number and the
    // comparisons below would mean nothing.
    ASSERT_TRUE(FormatNumberInLocale(LOCALE_USER_DEFAULT, expected, sizeof expected, 2));
    char direct[32] = "-9876.125";
    char copied[32] = "-9876.125";
    EXPECT_TRUE(FormatLocaleNumber(direct, sizeof direct, 2));
    EXPECT_TRUE(FormatLocaleNumberCopy(copied, sizeof copied, 2));
    EXPECT_STREQ(direct, expected);
    EXPECT_STREQ(copied, expected);
}

TEST(FormatLocaleNumberCopy, FailureLeavesTheTextAsItWas)
{
    char text[32] = "not a number";
    EXPECT_FALSE(FormatLocaleNumberCopy(text, sizeof text, 2));
    EXPECT_STREQ(text, "not a number");
    // Even ungrouped, the result needs nine bytes with its terminator, so six are too few whatever
    // grouping the user has set.
    char tooSmall[6] = "12345"; // 12,345.00 does not fit
    EXPECT_FALSE(FormatLocaleNumberCopy(tooSmall, sizeof tooSmall, 2));
    EXPECT_STREQ(tooSmall, "12345");
    EXPECT_FALSE(FormatLocaleNumberCopy(nullptr, 32, 2));
}
