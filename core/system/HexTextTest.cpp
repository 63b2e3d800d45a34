#include "HexText.h"
#include <gtest/gtest.h>

TEST(ParseTrailingHex, ReadsTheDigitsAtTheEnd)
{
    struct Case {
        const wchar_t* text;
        bool found;
        uint32_t value;
    };
    const Case cases[] = {
        {L"", false, 0},
        {L"1A", true, 0x1A},
        {L"1a", true, 0x1A},
        {L"0x1A", true, 0x1A},
        {L"#FF8000", true, 0xFF8000},
        {L"FF8000", true, 0xFF8000},
        {L"255", true, 0x255},  // no decimal reading
        {L"Joint7", true, 0x7}, // a name ending in a digit
        {L"Bone7", true, 0xE7}, // ... whose last letter may be a digit too
        {L"0x", false, 0},      // the x ends the scan at once
        {L"ffffffff", true, 0xFFFFFFFF},
        {L"12345678", true, 0x12345678},
        {L"123456789", true, 0x23456789}, // only the last eight count
        {L"0x1FFFFFFFF", true, 0xFFFFFFFF},
        {L"12g", false, 0},          // last character no digit ...
        {L"0x1A ", false, 0},        // ... whatever digits precede it
        {L"FF-0", true, 0},          // a digit 0 is still a digit
        {L"\x0661\x0662", false, 0}, // digits of other scripts are not hex
        {L"\xFF11\xFF12", false, 0}, // nor are full-width digits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(ParseTrailingHex(c.text, &value), c.found);
        EXPECT_EQ(value, c.value);
    }
}

TEST(ParseTrailingHex, NullArgumentsAreRefused)
{
    uint32_t value = 0xDEADBEEF;
    EXPECT_FALSE(ParseTrailingHex(nullptr, &value));
    EXPECT_EQ(value, 0u);
    EXPECT_FALSE(ParseTrailingHex(L"1A", nullptr));
}

TEST(HexDigit, ClassifiesAndValuesCharacters)
{
    struct Case {
        wchar_t character;
        bool isDigit;
        unsigned value;
    };
    const Case cases[] = {
        {L'0', true, 0},
        {L'9', true, 9},
        {L'a', true, 10},
        {L'f', true, 15},
        {L'A', true, 10},
        {L'F', true, 15},
        // the neighbours of each range
        {L'/', false, 0},
        {L':', false, 0},
        {L'`', false, 0},
        {L'g', false, 0},
        {L'@', false, 0},
        {L'G', false, 0},
        {L'x', false, 0},
        {L'\0', false, 0},
        {L'\x0660', false, 0},
        {L'\xFF21', false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.character));
        EXPECT_EQ(IsHexDigit(c.character), c.isDigit);
        EXPECT_EQ(HexDigitValue(c.character), c.value);
    }
}
