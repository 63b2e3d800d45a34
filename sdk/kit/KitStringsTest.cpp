/*
 * Checks the text helpers on cut, null, empty and partly used inputs, comparing both the stored
 * text and the returned count or pointer. The conversion tests expect é as the byte E9, so they
 * rely on an ANSI code page such as Windows-1252. The path tests take the real program folder as
 * their reference, so they hold wherever the test program lies.
 */
#include "KitStrings.h"

#include "CreateFromDll.h"
#include "TextConversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace kinovane::kit;

TEST(KitStrings, BoundedCopiesCutTerminateAndCount)
{
    // The text stops at whichever comes first: size - 1, the length or a terminator. "ab\0cd" with
    // length 5 therefore stores 2 characters, and size 1 leaves room for the terminator alone.
    struct Case {
        const char* text;
        int size;
        int length;
        const char* stored;
        int copied;
    } cases[] = {
        {"abcdef", 4, -1, "abc", 3}, {"abcdef", 10, -1, "abcdef", 6}, {"abcdef", 10, 2, "ab", 2},
        {"ab\0cd", 10, 5, "ab", 2},  {nullptr, 4, -1, "", 0},         {"abc", 1, -1, "", 0},
        {"abcdef", 4, 0, "", 0},
    };
    for (const Case& c : cases) {
        // Both functions do the same copy with their arguments in another order, so each case runs
        // through both.
        for (bool into : {false, true}) {
            char buffer[16];
            // The fill makes any write past the given size visible.
            std::memset(buffer, 'x', sizeof buffer);
            const int copied = into ? CopyStringInto(buffer, c.text, c.size, c.length)
                                    : CopyStringToBuffer(buffer, c.size, c.text, c.length);
            EXPECT_EQ(copied, c.copied) << (c.text ? c.text : "(null)") << " size " << c.size;
            EXPECT_STREQ(buffer, c.stored) << (c.text ? c.text : "(null)") << " size " << c.size;
            // Nothing beyond the buffer's size is touched.
            EXPECT_EQ(buffer[c.size], 'x');
        }
    }
    // No buffer or no room: nothing written, 0 copied.
    char untouched[2] = {'x', 'x'};
    EXPECT_EQ(CopyStringInto(nullptr, "abc", 4, -1), 0);
    EXPECT_EQ(CopyStringInto(untouched, "abc", 0, -1), 0);
    EXPECT_EQ(CopyStringToBuffer(untouched, -3, "abc", -1), 0);
    EXPECT_EQ(untouched[0], 'x');
}

TEST(KitStrings, ConversionsIntoBuffersCutAndTreatNullAsEmpty)
{
    char narrow[4];
    // The buffer itself comes back, which lets the later checks use the call as the text.
    EXPECT_EQ(WideToAnsiBuf(narrow, 4, L"wxyz", -1), narrow);
    EXPECT_STREQ(narrow, "wxy");
    EXPECT_STREQ(WideToAnsiBuf(narrow, 4, nullptr, -1), "");
    // Length 2 takes the é and the t and leaves the last é out.
    EXPECT_STREQ(WideToAnsiBuf(narrow, 4, L"\u00e9t\u00e9", 2), "\xe9t");

    wchar_t wide[4];
    EXPECT_EQ(AnsiToWideBuf(wide, 4, "wxyz", -1), wide);
    EXPECT_STREQ(wide, L"wxy");
    EXPECT_STREQ(AnsiToWideBuf(wide, 4, nullptr, 3), L"");
    EXPECT_STREQ(AnsiToWideBuf(wide, 4, "\xe9t\xe9", -1), L"\u00e9t\u00e9");
}

TEST(KitStrings, AllocatedCopiesHoldTheWholeText)
{
    // The returned owner is a temporary that lives until the end of the statement, long enough for
    // the comparison.
    EXPECT_STREQ(WideToAnsiAlloc(L"Bone \u00e9", -1).get(), "Bone \xe9");
    EXPECT_STREQ(WideToAnsiAlloc(L"Bone", 2).get(), "Bo");
    EXPECT_STREQ(WideToAnsiAlloc(nullptr, -1).get(), "");
    EXPECT_STREQ(AnsiToWideAlloc("Bone \xe9", -1).get(), L"Bone \u00e9");
    // A null text is empty even with a positive length, so the 5 is never used to read.
    EXPECT_STREQ(AnsiToWideAlloc(nullptr, 5).get(), L"");
    EXPECT_STREQ(DupAnsiString("skeleton", 4).get(), "skel");
    EXPECT_STREQ(DupAnsiString(nullptr, -1).get(), "");
}

TEST(KitStrings, FixedStringsAppendWhatFits)
{
    CFixedString text;
    text.Append("Hip");
    text.Append(nullptr);
    // Only the "s" is taken.
    text.Append("sXYZ", 1);
    EXPECT_STREQ(text.Get(), "Hips");
    const std::string longText(300, 'a');
    text.Append(longText.c_str());
    // 4 characters are present and 300 more offered; 255 is the capacity of 256 less the
    // terminator.
    EXPECT_EQ(text.Length(), 255);
    EXPECT_EQ(std::strlen(text.Get()), 255u);
    text.Append("more");
    EXPECT_EQ(text.Length(), 255);

    CFixedWString wide;
    const std::wstring longWide(2000, L'b');
    wide.Append(L"Spine ");
    wide.Append(longWide.c_str());
    // Of the 2000 characters 1017 fit after the 6 of "Spine ", which fills the 1024 places less
    // one.
    EXPECT_EQ(wide.Length(), 1023);
    EXPECT_EQ(std::wstring(wide.Get(), 6), L"Spine ");
}

TEST(KitStrings, ProgramPathsNameTheProgramsFolder)
{
    const std::string folder = kinovane::WideToAnsi(ProgramFolder());
    // Checked first, since the comparisons below would mean nothing with an empty folder.
    ASSERT_FALSE(folder.empty());
    char buffer[MAX_PATH];
    const char* slash = GetModuleFolder(buffer, MAX_PATH);
    ASSERT_NE(slash, nullptr);
    EXPECT_EQ(std::string(buffer), folder);
    EXPECT_EQ(*slash, '\\');
    // The returned position is the last character, with the terminator right behind it.
    EXPECT_EQ(slash[1], 0);

    char path[MAX_PATH];
    EXPECT_TRUE(GetProgramFilePath("fileschema\\x.xml", path));
    EXPECT_EQ(std::string(path), folder + "fileschema\\x.xml");

    // A buffer too small: cut and terminated, reported.
    char small[6];
    EXPECT_FALSE(GetProgramFilePath("fileschema\\x.xml", small));
    // The path is cut to five characters, whereas GetModuleFolder below refuses and leaves "".
    EXPECT_EQ(std::string(small), folder.substr(0, 5));
    EXPECT_EQ(GetModuleFolder(small, 6), nullptr);
    EXPECT_STREQ(small, "");
}

} // namespace
