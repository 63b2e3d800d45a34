/*
 * Checks the table that GetKeyNameTable hands out: that it is the same on every call, that its
 * names are unique, and that its key codes are right. Codes that are the same everywhere are
 * compared with literals, while those of character keys are compared with the active keyboard
 * layout. Entries are looked up by index, so the tests also pin the order of the table.
 */
#include "KeyNames.h"
#include <gtest/gtest.h>
#include <set>
#include <string>

TEST(KeyNameTable, IsBuiltOnceWithSeventyEntries)
{
    int count = 0;
    const KeyNameEntry* first = GetKeyNameTable(&count);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(count, 70);
    int secondCount = 0;
    EXPECT_EQ(GetKeyNameTable(&secondCount), first);
    EXPECT_EQ(secondCount, 70);
    // The count is optional; the tests below rely on this to fetch the table alone.
    EXPECT_EQ(GetKeyNameTable(nullptr), first);

    // Names identify keys in stored bindings: each appears once.
    std::set<std::wstring> names;
    for (int i = 0; i < count; ++i)
        names.insert(first[i].name);
    // The set drops repeated names, so a size below 70 means that two entries share one.
    EXPECT_EQ(names.size(), 70u);
}

TEST(KeyNameTable, NamedKeysHaveFixedCodes)
{
    struct Case {
        int index;
        const wchar_t* name;
        int32_t virtualKey;
    };
    const Case cases[] = {
        {0, L"(none)", -1},    {48, L"Space", 32},  {49, L"Insert", 45},   {50, L"Home", 36},
        {51, L"End", 35},      {52, L"PageUp", 33}, {53, L"PageDown", 34}, {54, L"Tab", 9},
        {55, L"Backspace", 8}, {56, L"Enter", 13},  {57, L"Delete", 46},   {58, L"F1", 112},
        {59, L"F2", 113},      {63, L"F6", 117},    {68, L"F11", 122},     {69, L"F12", 123},
    };
    const KeyNameEntry* table = GetKeyNameTable(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_STREQ(table[c.index].name, c.name);
        EXPECT_EQ(table[c.index].virtualKey, c.virtualKey);
    }
}

// The expected codes are asked of VkKeyScanA at run time, because the key that types a character
// such as ';' differs between layouts and a literal would hold for some of them only.
TEST(KeyNameTable, CharacterKeysFollowTheKeyboardLayout)
{
    struct Case {
        int index;
        const wchar_t* name;
        char character; // typed by the key, what the layout maps
    };
    const Case cases[] = {
        {1, L"0", '0'},   {10, L"9", '9'}, {11, L"A", 'a'}, {23, L"M", 'm'}, {36, L"Z", 'z'},   {37, L"`", '`'},
        {38, L"-", '-'},  {39, L"=", '='}, {40, L"[", '['}, {41, L"]", ']'}, {42, L"\\", '\\'}, {43, L";", ';'},
        {44, L"'", '\''}, {45, L",", ','}, {46, L".", '.'}, {47, L"/", '/'},
    };
    const KeyNameEntry* table = GetKeyNameTable(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_STREQ(table[c.index].name, c.name);
        // Only the key, never the shift state held in the high byte.
        EXPECT_EQ(table[c.index].virtualKey, VkKeyScanA(c.character) & 0xFF);
    }
}
