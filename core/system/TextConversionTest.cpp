#include "TextConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <string>

using namespace kinovane;

TEST(TextConversion, WholeTextsRoundTripAndNullReadsAsEmpty)
{
    EXPECT_EQ(WideToAnsi(std::wstring_view(L"Hello")), "Hello");
    EXPECT_EQ(AnsiToWide(std::string_view("Hello")), L"Hello");
    EXPECT_EQ(WideToAnsi(static_cast<const wchar_t*>(nullptr)), "");
    EXPECT_EQ(AnsiToWide(static_cast<const char*>(nullptr)), L"");
    EXPECT_EQ(BstrToAnsi(nullptr), "");
    EXPECT_EQ(WideToAnsi(std::wstring_view()), "");
}

TEST(TextConversion, ABstrKeepsItsStoredLengthWithNullsInside)
{
    BSTR text = SysAllocStringLen(L"a\0b", 3);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(BstrToAnsi(text), std::string("a\0b", 3));
    SysFreeString(text);

    BSTR made = AnsiToBstr(std::string_view("x\0y", 3));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(SysStringLen(made), 3u);
    EXPECT_EQ(std::wstring(made, 3), std::wstring(L"x\0y", 3));
    SysFreeString(made);
}

TEST(TextConversion, AnsiToBstrGivesAnEmptyStringForNoBytes)
{
    BSTR made = AnsiToBstr({});
    ASSERT_NE(made, nullptr); // callers hand it out as a property value
    EXPECT_EQ(SysStringLen(made), 0u);
    SysFreeString(made);
}

TEST(TextConversion, AFixedBufferIsCutToFitAndAlwaysTerminated)
{
    struct Case {
        const char* text;
        size_t capacity;
        const wchar_t* expected;
    } cases[] = {
        {"abc", 8, L"abc"},
        {"abcdef", 4, L"abc"}, // cut, the last place kept for the terminator
        {"abc", 1, L""},
        {"", 4, L""},
    };
    for (const Case& c : cases) {
        wchar_t buffer[9];
        std::fill(std::begin(buffer), std::end(buffer), L'#');
        const size_t stored = AnsiToWide(c.text, buffer, c.capacity);
        EXPECT_EQ(stored, wcslen(c.expected)) << c.text;
        EXPECT_STREQ(buffer, c.expected) << c.text;
        EXPECT_EQ(buffer[c.capacity], L'#') << "wrote past the buffer for " << c.text;
    }
    wchar_t untouched = L'#';
    EXPECT_EQ(AnsiToWide("abc", &untouched, 0), 0u);
    EXPECT_EQ(untouched, L'#');
}

TEST(TextConversion, ChosenCodePagesConvertOrRefuseWhole)
{
    std::string bytes;
    EXPECT_EQ(ToCodePage(L"caf\u00e9", 1252, bytes), S_OK);
    EXPECT_EQ(bytes, "caf\xe9");
    BSTR back = nullptr;
    ASSERT_EQ(FromCodePage(bytes, 1252, back), S_OK);
    EXPECT_STREQ(back, L"caf\u00e9");
    SysFreeString(back);

    bytes = "left over";
    EXPECT_EQ(ToCodePage(L"x", 12345, bytes), E_FAIL); // no such code page
    EXPECT_TRUE(bytes.empty());
    back = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(FromCodePage({}, 1252, back), S_OK);
    EXPECT_EQ(back, nullptr);
}
