// The text rules of schema XML: flag names, versions, GUIDs and the numbers
// of directive attributes.
#include "SchemaTestHelpers.h"

#include "values/FlagsText.h"
#include "schema/SchemaText.h"

namespace kinovane::testing {
namespace {

using FlagsText = TreeTest;

// Each part is matched without regard to case against the beginnings of the value names, and the
// bits of the matches are combined. In this list Hidden is 1, Copy 2, System 16 and Merge 32, so
// "system|MERGE" gives 0x30.
TEST_F(FlagsText, PartsSelectTheFirstNameTheyBegin)
{
    struct Case {
        const wchar_t* text;
        DWORD flags;
    };
    const Case cases[] = {
        {L"Copy|Hid", 0x3}, // a part may be the start of a name
        {L"", 0},
        {L"Copy|", 0x2}, // a trailing bar adds nothing
        {L"|Copy", 0x3}, // an empty part before a bar selects the first name
        {L"||", 0x1},
        {L"Co", 0x2},
        {L"Copy|Bogus", 0x2},    // unknown parts add nothing
        {L"system|MERGE", 0x30}, // letter case does not count
        {L"Hiddenx", 0},         // longer than every name
        {L"Copy|Delete|Rename|Merge", 46},
    };
    ComPtr<IUserObject> objectFlags = At(top_.Get(), L"./Schema/EnumLists/ObjectFlags");
    for (const Case& c : cases) {
        // The preset value shows that the call stores a result even when no part matches and 0 is
        // expected.
        DWORD flags = 0xDEAD;
        EXPECT_EQ(ParseFlagsText(objectFlags.Get(), c.text, &flags), S_OK) << c.text;
        EXPECT_EQ(flags, c.flags) << c.text;
    }
    // A missing list, text or result pointer is an error, unlike an unknown name, which still
    // gives S_OK.
    DWORD flags = 0;
    EXPECT_EQ(ParseFlagsText(nullptr, L"Copy", &flags), E_INVALIDARG);
    EXPECT_EQ(ParseFlagsText(objectFlags.Get(), nullptr, &flags), E_INVALIDARG);
    EXPECT_EQ(ParseFlagsText(objectFlags.Get(), L"Copy", nullptr), E_INVALIDARG);
}

TEST_F(FlagsText, OnlyTheFirst32ValuesOfAListCount)
{
    // The list gets F0 to F31 with one bit each, then a 33rd value named Last. The bit of F31 is
    // written as a signed LONG, so its text is a negative number and must still be read as bit 31.
    std::wstring xml = L"<schema><EnumListFolder name=\"EnumLists\"><EnumList name=\"Wide\">";
    for (int i = 0; i < 32; ++i)
        xml += L"<EnumVal name=\"F" + std::to_wstring(i) + L"\" Value=\"" + std::to_wstring(LONG(1u << i)) + L"\"/>";
    xml += L"<EnumVal name=\"Last\" Value=\"7\"/></EnumList></EnumListFolder></schema>";
    ASSERT_EQ(root_->MergeSchemaXML(xml.c_str()), S_OK);
    ComPtr<IUserObject> wide = At(top_.Get(), L"./Schema/EnumLists/Wide");
    DWORD flags = 0;
    ASSERT_EQ(ParseFlagsText(wide.Get(), L"F31|F0", &flags), S_OK);
    EXPECT_EQ(flags, 0x80000001u);
    // Last is a valid name in the list but lies past the 32 values considered, so it is treated
    // like an unknown part: S_OK and no bits, not its value 7.
    ASSERT_EQ(ParseFlagsText(wide.Get(), L"Last", &flags), S_OK);
    EXPECT_EQ(flags, 0u);
}

TEST(SchemaText, VersionsCompareAsText)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    // "2" is newer than "10" because '2' > '1' decides before the lengths matter. Empty text is
    // older than any non-empty version.
    const Case cases[] = {
        {"0.10", "0.9", -1},  {"1.3.3", "1.3.3", 0}, {"1.0A", "1.0a", 0},
        {"1.2", "1.2.1", -1}, {"2", "10", 1},        {"", "0.0.0", -1},
    };
    for (const Case& c : cases) {
        const int result = CompareVersions(c.a, c.b);
        // The contract promises just the sign of the result, so the test reduces it to -1, 0 or 1
        // before comparing.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " " << c.b;
    }
}

TEST(SchemaText, GuidsInRegistryFormOnly)
{
    struct Case {
        const char* text;
        bool valid;
    };
    // The invalid texts lack the braces, are one digit short, hold a non-hexadecimal digit, or
    // have another character where the first dash belongs.
    const Case cases[] = {
        {"{2471468B-5B7E-4edf-8100-CDB54AEFC5B5}", true},  {"2471468B-5B7E-4edf-8100-CDB54AEFC5B5", false},
        {"{2471468B-5B7E-4edf-8100-CDB54AEFC5B}", false},  {"{2471468B-5B7E-4edf-8100-CDB54AEFC5BZ}", false},
        {"{2471468B+5B7E-4edf-8100-CDB54AEFC5B5}", false}, {"", false},
    };
    for (const Case& c : cases) {
        GUID guid{};
        EXPECT_EQ(ParseGuidText(c.text, guid), c.valid) << c.text;
    }
    GUID guid{};
    // Lower-case digits are accepted, but formatting gives upper-case ones, so a GUID text does
    // not necessarily come back letter for letter.
    ASSERT_TRUE(ParseGuidText("{2471468b-5b7e-4edf-8100-cdb54aefc5b5}", guid));
    EXPECT_EQ(FormatGuid(guid), L"{2471468B-5B7E-4EDF-8100-CDB54AEFC5B5}");
}

TEST(SchemaText, DirectiveNumbers)
{
    struct Case {
        const char* text;
        DWORD value;
    };
    // "0X11" is not taken as hexadecimal: the decimal branch reads the 0 and stops at the X.
    // "0xfg" keeps the 15 read before the g.
    const Case cases[] = {
        {"0x11", 17}, {"17", 17}, {"", 0}, {"0X11", 0}, {"12ab", 12}, {"0xfg", 15}, {"0x0000000C", 12},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseSchemaNumber(c.text), c.value) << c.text;
}

} // namespace
} // namespace kinovane::testing
