/*
 * Checks the conversions against fixed results and against the system's own answers. The first
 * tests cover null and empty input, nulls inside a text, fixed buffers and refused code pages. The
 * last one converts the same texts with direct system calls and compares, so it holds on a machine
 * with another ANSI code page. BSTRs made on the way are freed by the test that asked for them.
 */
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
    // The length of 3 counts the null in the middle; a conversion that stopped at it would give
    // just "a".
    BSTR text = SysAllocStringLen(L"a\0b", 3);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(BstrToAnsi(text), std::string("a\0b", 3));
    SysFreeString(text);

    BSTR made = AnsiToBstr(std::string_view("x\0y", 3));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(SysStringLen(made), 3u);
    // Built with a length, since a plain comparison of wide texts would end at the inner null.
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
        // Nine places for a largest capacity of 8, so that `buffer[c.capacity]` exists in each
        // case and must still hold its '#'.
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
    // Code page 1252 stores U+00E9 as the single byte 0xE9, which is not ASCII, so both directions
    // go through the system.
    EXPECT_EQ(ToCodePage(L"caf\u00e9", 1252, bytes), S_OK);
    EXPECT_EQ(bytes, "caf\xe9");
    BSTR back = nullptr;
    ASSERT_EQ(FromCodePage(bytes, 1252, back), S_OK);
    EXPECT_STREQ(back, L"caf\u00e9");
    SysFreeString(back);

    bytes = "left over";
    // The text is ASCII, but this page is not among those known to keep ASCII, so the system is
    // asked and refuses.
    EXPECT_EQ(ToCodePage(L"x", 12345, bytes), E_FAIL); // no such code page
    EXPECT_TRUE(bytes.empty());
    // A value that is neither null nor a real BSTR shows that the call itself sets null. It must
    // never reach SysFreeString.
    back = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(FromCodePage({}, 1252, back), S_OK);
    EXPECT_EQ(back, nullptr);
}

// Plain ASCII texts take a shortcut past the system in code pages that keep
// ASCII as it is: every text, with or without characters above 0x7F, must
// come out as the system converts it, and UTF-7 (which does not keep "+")
// must still go through the system.
TEST(TextConversion, ConversionsAgreeWithTheSystemForAsciiAndOtherTexts)
{
    // Measures and then converts with the same flags as the code under test, so replaced
    // characters come out alike on both sides. A refused text gives an empty string.
    auto systemBytes = [](const std::wstring& wide, UINT codePage) {
        const int size = WideCharToMultiByte(codePage, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
        std::string bytes(size_t(std::max(size, 0)), '\0');
        WideCharToMultiByte(codePage, 0, wide.data(), int(wide.size()), bytes.data(), size, nullptr, nullptr);
        return bytes;
    };
    auto systemWide = [](const std::string& bytes, UINT codePage) {
        const int size = MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), nullptr, 0);
        std::wstring wide(size_t(std::max(size, 0)), L'\0');
        MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), wide.data(), size);
        return wide;
    };
    // Two ASCII texts, one with "+" for UTF-7, then one with a null inside and two with characters
    // above 0x7F. The length 4 keeps the null and what follows it.
    const std::wstring wides[] = {L"Node12", L"a+b~\\", std::wstring(L"n\0ul", 4), L"Caf\x00E9", L"x\x20AC"};
    for (const std::wstring& wide : wides) {
        const std::string ansi = systemBytes(wide, CP_ACP);
        EXPECT_EQ(WideToAnsi(std::wstring_view(wide)), ansi) << ansi;
        EXPECT_EQ(AnsiToWide(std::string_view(ansi)), systemWide(ansi, CP_ACP)) << ansi;
        // The longest text has six characters, so none is cut here and the whole result can be
        // compared.
        wchar_t buffer[16] = {};
        const size_t stored = AnsiToWide(std::string_view(ansi), buffer, std::size(buffer));
        EXPECT_EQ(std::wstring(buffer, stored), systemWide(ansi, CP_ACP)) << ansi;

        for (UINT codePage : {UINT(CP_ACP), 932u, 1252u, UINT(CP_UTF8), UINT(CP_UTF7)}) {
            const std::string expected = systemBytes(wide, codePage);
            std::string bytes;
            ASSERT_EQ(ToCodePage(wide, codePage, bytes), S_OK) << codePage;
            EXPECT_EQ(bytes, expected) << codePage;
            BSTR back = nullptr;
            ASSERT_EQ(FromCodePage(bytes, codePage, back), S_OK) << codePage;
            // The stored length brings the text with the inner null into the comparison whole.
            EXPECT_EQ(std::wstring(back, SysStringLen(back)), systemWide(expected, codePage)) << codePage;
            SysFreeString(back);
        }
    }
}
