// Enum and Flags: values named by the entries of the property's enumeration.
#include "ValueTestSupport.h"

using namespace kinovane;
using namespace kinovane::testing;

namespace {

// The order of the entries is part of a test's input, because lookups stop at the first match.
FakeSite SiteWithEnumeration(std::vector<EnumEntry> entries)
{
    FakeSite site;
    site.enumeration = std::move(entries);
    return site;
}

// Each name has a bit of its own, so an expected number tells exactly which entries were picked: 6
// is Copy (2) and Delete (4). Order counts as well: System stands before StopRender and so wins
// the prefix "s".
const std::vector<EnumEntry> kObjectFlags = {
    {L"Hidden", 1}, {L"Copy", 2},       {L"Delete", 4},   {L"Rename", 8},       {L"System", 16},
    {L"Merge", 32}, {L"NoPersist", 64}, {L"Render", 128}, {L"StopRender", 256}, {L"Expanded", 512},
};

TEST(EnumValues, ConvertAsTheTableSays)
{
    // Longer than the 63 characters that count in a name. Both sides are cut before comparing, so
    // 63 letters match this name of 70, and writing it gives back only 63.
    const std::wstring longName(70, L'n');
    FakeSite site = SiteWithEnumeration({
        {L"X", 0},
        {L"CheckBox", 1},
        {L"DropDown", 2},
        {L"Unvalued", std::nullopt},
        {L"Checkbox", 9}, // a later entry of the same name is never reached
        {L"Twice", 2},
        {longName, 40},
    });
    // A text is looked up among the names first and read as a number only when no name matches.
    // "Unvalued" is skipped because its entry has no value, and then fails as a number. Numbers
    // are coerced without a lookup: 4 belongs to no entry and still gives 4. For the value 2,
    // DropDown is written and not Twice, since it comes first.
    RunValueCases(DataTypeKind::Enum, site,
                  {
                      {"name, any case", FromText, Text(L"checkbox"), S_OK, I4(1)},
                      {"number without name", FromText, Text(L"7"), S_OK, I4(7)},
                      {"no name, no number", FromText, Text(L"bogus"), DISP_E_TYPEMISMATCH, Empty()},
                      {"empty text", FromText, Text(L""), DISP_E_TYPEMISMATCH, Empty()},
                      {"null text", FromText, NullText(), E_INVALIDARG, Empty()},
                      {"entry without value", FromText, Text(L"Unvalued"), DISP_E_TYPEMISMATCH, Empty()},
                      {"63 characters compared", FromText, Text(std::wstring(63, L'N').c_str()), S_OK, I4(40)},
                      {"first name of the value", ToText, I4(2), S_OK, Text(L"DropDown")},
                      {"value without name", ToText, I4(7), S_OK, Text(L"7")},
                      {"negative value without name", ToText, I4(-3), S_OK, Text(L"-3")},
                      {"names cut to 63 characters", ToText, I4(40), S_OK, Text(std::wstring(63, L'n').c_str())},
                      {"value converted first", ToText, Text(L"1"), S_OK, Text(L"CheckBox")},
                      {"value that is no number", ToText, Text(L"x"), DISP_E_TYPEMISMATCH, Empty()},
                      {"text", Coerce, Text(L"DROPDOWN"), S_OK, I4(2)},
                      {"number", Coerce, UI1(4), S_OK, I4(4)},
                  });
}

// An empty text is compared like any other, so it equals the empty name and gives 5. Without such
// an entry it would go on to the number conversion and fail, as the table above shows.
TEST(EnumValues, EmptyTextReadsTheEntryWithAnEmptyName)
{
    FakeSite site = SiteWithEnumeration({{L"One", 1}, {std::wstring(), 5}});
    RunValueCases(DataTypeKind::Enum, site, {{"empty name", FromText, Text(L""), S_OK, I4(5)}});
}

TEST(FlagsValues, ConvertAsTheTableSays)
{
    FakeSite site = SiteWithEnumeration(kObjectFlags);
    // In "|Copy" the part before the bar is empty, and an empty part is a prefix of every name, so
    // it picks Hidden: 1 | 2 = 3. "Copy|" ends with the bar and adds no further part. When
    // writing, 0x402 holds Copy's bit 2 and the bit 0x400, which no entry covers and which is
    // dropped without an error.
    RunValueCases(DataTypeKind::Flags, site,
                  {
                      {"empty text", FromText, Text(L""), S_OK, UI4(0)},
                      {"unknown part skipped", FromText, Text(L"Copy|Bogus"), S_OK, UI4(2)},
                      {"prefix of a name", FromText, Text(L"Co"), S_OK, UI4(2)},
                      {"any case", FromText, Text(L"copy|DELETE"), S_OK, UI4(6)},
                      {"trailing bar", FromText, Text(L"Copy|"), S_OK, UI4(2)},
                      {"leading bar picks the first", FromText, Text(L"|Copy"), S_OK, UI4(3)},
                      {"blanks are not trimmed", FromText, Text(L" Copy"), S_OK, UI4(0)},
                      {"part longer than the name", FromText, Text(L"Copyx"), S_OK, UI4(0)},
                      {"null text", FromText, NullText(), E_INVALIDARG, Empty()},
                      {"no flags", ToText, UI4(0), S_OK, Text(L"")},
                      {"two flags in list order", ToText, UI4(0x30), S_OK, Text(L"System|Merge")},
                      {"uncovered bits do not show", ToText, UI4(0x402), S_OK, Text(L"Copy")},
                      {"text", Coerce, Text(L"Hidden|Render"), S_OK, UI4(129)},
                      {"number", Coerce, I4(6), S_OK, UI4(6)},
                  });
}

TEST(FlagsValues, EntriesShowWhenTheyShareAnyBit)
{
    FakeSite site = SiteWithEnumeration(
        {{L"None", 0}, {L"Both", 3}, {L"One", 1}, {L"Unvalued", std::nullopt}, {std::wstring(), 4}, {L"Four", 4}});
    // One common bit is enough: 1 & 3 is not zero, so Both is written although only half of it is
    // set. For 4 the entry with the empty name comes first, and the bar depends on whether an
    // entry was written before, not on its length, hence "|Four".
    RunValueCases(DataTypeKind::Flags, site,
                  {
                      {"one bit of two", ToText, UI4(1), S_OK, Text(L"Both|One")},
                      {"zero entry never shows", ToText, UI4(0), S_OK, Text(L"")},
                      {"entries of empty name joined too", ToText, UI4(4), S_OK, Text(L"|Four")},
                      {"entries without value pick nothing", FromText, Text(L"Unvalued"), S_OK, UI4(0)},
                  });
}

// Both kinds need a property that names an enumeration.
TEST(EnumAndFlagsValues, RefuseCallsWithoutPropertyOrEnumeration)
{
    FakeSite noProperty;
    noProperty.hasProperty = false;
    FakeSite noEnumeration;
    for (DataTypeKind kind : {DataTypeKind::Enum, DataTypeKind::Flags}) {
        SCOPED_TRACE(static_cast<int>(kind));
        // Only texts and names need the enumeration. Coercing a number succeeds without a
        // property, in the kind's own type, while coercing a text takes the same path as reading
        // one and fails alike.
        RunValueCases(kind, noProperty,
                      {
                          {"no property", FromText, Text(L"1"), E_INVALIDARG, Empty()},
                          {"no property", ToText, I4(1), E_INVALIDARG, Empty()},
                          {"no property", Coerce, Text(L"1"), E_INVALIDARG, Empty()},
                          {"numbers need none", Coerce, I4(1), S_OK, kind == DataTypeKind::Enum ? I4(1) : UI4(1)},
                      });
        // Here the property exists, so the check for it passes and the error is the one that the
        // site gives when asked for its entries.
        RunValueCases(kind, noEnumeration,
                      {
                          {"no enumeration", FromText, Text(L"1"), E_FAIL, Empty()},
                          {"no enumeration", ToText, I4(1), E_FAIL, Empty()},
                      });
    }
}

TEST(FlagsText, ReadsAgainstAnyEnumeration)
{
    struct Case {
        const wchar_t* text;
        uint32_t flags;
    };
    // "|" has one empty part, which picks Hidden (1). "||" has two, and both pick Hidden, so the
    // OR is still 1 and not 2. "StopRender|Render" gives 256 + 128 = 384, as a part has to match
    // from the start of a name.
    const Case cases[] = {
        {L"", 0}, {L"|", 1}, {L"||", 1}, {L"Merge|Hidden", 33}, {L"s", 16}, {L"StopRender|Render", 384},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.text)));
        EXPECT_EQ(ParseFlagsText(kObjectFlags, c.text), c.flags);
    }
}

// Enum numbers are plain decimal: the user's locale does not read them.
TEST(EnumValues, NumbersReadTheSameInEveryLocale)
{
    FakeSite site = SiteWithEnumeration({{L"One", 1}});
    site.conventions.locale = MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT);
    // In German the point groups thousands, so a reader using the site's locale would take "1.000"
    // for 1000. The expected 1 shows that the fixed locale is used, and "-1000" that no grouping
    // is written.
    RunValueCases(DataTypeKind::Enum, site,
                  {
                      {"point", FromText, Text(L"1.000"), S_OK, I4(1)},
                      {"written plainly", ToText, I4(-1000), S_OK, Text(L"-1000")},
                  });
}

} // namespace
