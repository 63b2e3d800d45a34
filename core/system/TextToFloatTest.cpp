#include "TextToFloat.h"
#include <clocale>
#include <limits>
#include <gtest/gtest.h>
#include <string>

namespace {
const LCID kEnglishUS = MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT);
const LCID kGerman = MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT);
const LCID kEnglishIndia = MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_INDIA), SORT_DEFAULT);
} // namespace

TEST(TextToFloat, ReadsTheLocaleFormatAndFallsBackToCText)
{
    struct Case {
        LCID locale;
        const char* text;
        float value;
    };
    const Case cases[] = {
        {kEnglishUS, "1.5", 1.5f},
        {kEnglishUS, "1,234.5", 1234.5f}, // as the locale's number format writes it
        {kEnglishUS, "  -2.25", -2.25f},
        {kGerman, "1,5", 1.5f},
        {kGerman, "1.234,5", 1234.5f},
        {kGerman, "-0,25", -0.25f},
        {kEnglishIndia, "12,34,567.5", 1234567.5f},
        // A point that cannot be a German thousands separator is a decimal point.
        {kGerman, "1.5", 1.5f},
        {kGerman, "1234.567", 1234.567f},
        {kGerman, "1.234.5", 1.234f}, // nor can this one: the C form stops
        {kEnglishUS, "1,5", 1.0f},    // no grouped number: the C form, to the comma
        {kEnglishUS, "3.5kg", 3.5f},  // no locale number: the number at the start
        {kGerman, "2,5kg", 2.0f},     // the C form stops at the comma
        {kEnglishUS, "abc", 0.0f},
        {kEnglishUS, "", 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in locale " + std::to_string(c.locale));
        EXPECT_FLOAT_EQ(TextToFloatInLocale(c.text, c.locale), c.value);
    }
}

TEST(TextToFloat, NullTextReadsAsZero)
{
    EXPECT_EQ(TextToFloat(nullptr), 0.0f);
    EXPECT_EQ(TextToFloatInLocale(nullptr, kEnglishUS), 0.0f);
}

TEST(TextToFloat, NumbersBeyondAFloatAreInfinite)
{
    EXPECT_EQ(TextToFloatInLocale("1e40", kEnglishUS), std::numeric_limits<float>::infinity());
    EXPECT_EQ(TextToFloatInLocale("-1e40", kEnglishUS), -std::numeric_limits<float>::infinity());
}

TEST(ParseCNumberPrefix, ReadsTheNumberAtTheStartLikeTheCLibrary)
{
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"1.5", 1.5}, {" \t\n-2.25x", -2.25}, {"+3", 3.0},  {".5", 0.5}, {"1e3", 1000.0}, {"7.", 7.0},
        {"+-3", 0.0}, {"- 3", 0.0},           {"abc", 0.0}, {"", 0.0},   {"1e999", 0.0}, // beyond a double
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(ParseCNumberPrefix(c.text), c.value);
    }
    EXPECT_EQ(ParseCNumberPrefix(nullptr), 0.0);
}

TEST(ParseCNumberPrefix, IgnoresTheCLibraryLocale)
{
    // A C library set to a comma locale would read "1.5" as 1.
    if (std::setlocale(LC_NUMERIC, "German_Germany.1252") == nullptr)
        GTEST_SKIP() << "no German C locale";
    double value = ParseCNumberPrefix("1.5");
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_DOUBLE_EQ(value, 1.5);
}
