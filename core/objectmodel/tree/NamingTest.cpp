// Unique names and bounded copies of names.
#include <gtest/gtest.h>

#include "tree/Naming.h"

namespace kinovane {
namespace {

TEST(MakeUniqueName, Cases)
{
    struct Case {
        std::vector<std::wstring> taken;
        std::wstring wanted;
        std::wstring expected;
    };
    const std::wstring long63(63, L'x');
    // A free name comes back untouched, even one of 80 characters. A taken one loses its trailing
    // digits, and the stem is used if free, otherwise numbered from 1: with Bone7 and Bone taken,
    // Bone7 gives Bone1. For 123 the stem is the empty name, which counts as a name like the
    // others, so 1 follows once it is taken too.
    const Case cases[] = {
        {{L"Bone7", L"Bone"}, L"Bone7", L"Bone1"},
        {{L"Tool2"}, L"Tool2", L"Tool"},
        {{L"BONE", L"Bone1"}, L"bone", L"bone2"},
        {{L"Other"}, std::wstring(80, L'q'), std::wstring(80, L'q')},
        {{L"123"}, L"123", L""},
        {{L"123", L""}, L"123", L"1"},
        {{L"a", L"A1", L"a2"}, L"a", L"a3"},
        {{long63}, long63, long63.substr(0, 62) + L"1"},
        {{L"Ab"}, L"\u00c4b", L"\u00c4b"}, // only A to Z fold
    };
    for (const Case& c : cases) {
        CNameTable table;
        for (const auto& name : c.taken)
            table.InsertSorted(name);
        EXPECT_EQ(MakeUniqueName(table, c.wanted), c.expected) << c.wanted.size();
    }
}

TEST(NumberedName, DigitsAndRoomForThem)
{
    struct Case {
        std::wstring base;
        unsigned number;
        std::wstring expected;
    };
    const std::wstring long63(63, L'x');
    // The result stays within 63 characters by cutting the base, not the digits: 12345 needs five
    // places, so 58 characters of a 63-character base remain.
    const Case cases[] = {
        {L"Node", 1, L"Node1"},
        {L"Node", 10, L"Node10"},
        {L"Node", 907, L"Node907"},
        {L"", 4294967295u, L"4294967295"},
        {long63, 7, long63.substr(0, 62) + L"7"},
        {long63, 12345, long63.substr(0, 58) + L"12345"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NumberedName(c.base, c.number), c.expected) << c.number;
}

TEST(MakeUniqueName, ResultAsBstr)
{
    CNameTable table;
    table.InsertSorted(L"Node");
    BSTR out = nullptr;
    ASSERT_EQ(MakeUniqueName(table, L"node", &out), S_OK);
    EXPECT_STREQ(out, L"node1");
    SysFreeString(out);
}

TEST(NameTable, SortsWithoutRegardToCaseAndKeepsEqualNamesInOrder)
{
    CNameTable table;
    // The underscore name must land between A and b, while b stays ahead of B because it was
    // inserted first.
    for (const wchar_t* name : {L"b", L"A", L"B", L"a_"})
        table.InsertSorted(name);
    ASSERT_EQ(table.Count(), 4u);
    EXPECT_EQ(table[0], L"A");
    EXPECT_EQ(table[1], L"a_");
    EXPECT_EQ(table[2], L"b");
    EXPECT_EQ(table[3], L"B");
}

TEST(CopyWideN, Cases)
{
    const std::wstring hundred(100, L'w');
    wchar_t buffer[64];
    // A count of -1 takes the source up to its terminator. The return value leaves out the
    // terminator, so 64 places yield 63 and one place yields 0.
    EXPECT_EQ(CopyWideN(buffer, 64, hundred.c_str(), -1), 63);
    EXPECT_EQ(std::wstring(buffer), hundred.substr(0, 63));
    EXPECT_EQ(CopyWideN(buffer, 1, hundred.c_str(), -1), 0);
    EXPECT_EQ(buffer[0], L'\0');
    EXPECT_EQ(CopyWideN(buffer, 64, nullptr, 5), 0);
    EXPECT_EQ(buffer[0], L'\0');
    EXPECT_EQ(CopyWideN(buffer, 64, L"abcdef", 3), 3);
    EXPECT_STREQ(buffer, L"abc");
}

TEST(ReplaceChar, CountsReplacementsWithinTheLength)
{
    char text[] = "Ctrl|Shift|A|";
    // The first 11 characters are "Ctrl|Shift|", with bars at indexes 4 and 10; the bar at index
    // 12 lies beyond the length and must survive.
    EXPECT_EQ(ReplaceChar(text, 11, '|', '+'), 2);
    EXPECT_STREQ(text, "Ctrl+Shift+A|");
}

} // namespace
} // namespace kinovane
