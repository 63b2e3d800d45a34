// The text formats of the property types: how a format splits into tokens,
// and the integer values that texts give and come from.
#include "FormatTokens.h"

#include <gtest/gtest.h>

namespace kinovane::properties {
namespace {

// What the parser decides about a token. The index and the read text are left out, so a shape says
// nothing of them.
struct TokenShape {
    TokenKind kind;
    std::uint32_t mask;
    std::uint32_t shift;
    std::wstring text;
};

std::vector<TokenShape> Shapes(std::wstring_view format)
{
    std::vector<TokenShape> shapes;
    for (const FormatToken& token : ParseTextFormat(format))
        shapes.push_back({token.kind, token.mask, token.shift, token.text});
    return shapes;
}

// Vector equality finds this operator by argument-dependent lookup, so it has to stay in the
// namespace of TokenShape.
bool operator==(const TokenShape& a, const TokenShape& b)
{
    return a.kind == b.kind && a.mask == b.mask && a.shift == b.shift && a.text == b.text;
}

// GoogleTest calls this for a failed comparison, and finds it by the argument's namespace too.
// std::hex sticks to the stream, so std::dec has to come back before the shift. The text isn't
// printed.
void PrintTo(const TokenShape& shape, std::ostream* out)
{
    *out << "{kind " << int(shape.kind) << ", mask " << std::hex << shape.mask << std::dec << ", shift " << shape.shift
         << "}";
}

constexpr auto kLiteral = TokenKind::Literal;

TEST(TextFormat, FormatsSplitIntoLiteralsFieldsAndProperties)
{
    EXPECT_EQ(Shapes(L"0x%hFFFFFFFF"),
              (std::vector<TokenShape>{{kLiteral, 0, 0, L"0x"}, {TokenKind::Hexadecimal, 0xFFFFFFFF, 0, L"FFFFFFFF"}}));
    // The comma ends the first name and goes to the next literal. A dot does not end a name, as
    // the %q case below shows.
    EXPECT_EQ(Shapes(L"Name=%pName, Size=%pSize"),
              (std::vector<TokenShape>{{kLiteral, 0, 0, L"Name="},
                                       {TokenKind::EditableProperty, 0, 0, L"Name"},
                                       {kLiteral, 0, 0, L", Size="},
                                       {TokenKind::EditableProperty, 0, 0, L"Size"}}));
    // Five literals and four fields alternate, so the fields sit at the odd indexes. Each shift is
    // the mask's lowest set bit: 0000FF00 gives 8.
    const auto rgba = ParseTextFormat(L"[r=%i000000FF,g=%i0000FF00,b=%i00FF0000,a=%iFF000000]");
    ASSERT_EQ(rgba.size(), 9u);
    EXPECT_EQ(rgba[1].shift, 0u);
    EXPECT_EQ(rgba[3].shift, 8u);
    EXPECT_EQ(rgba[5].shift, 16u);
    EXPECT_EQ(rgba[7].shift, 24u);
    EXPECT_EQ(rgba[8].text, L"]");
    // A ninth digit begins the next literal.
    EXPECT_EQ(Shapes(L"%hFFFFFFFFF"),
              (std::vector<TokenShape>{{TokenKind::Hexadecimal, 0xFFFFFFFF, 0, L"FFFFFFFF"}, {kLiteral, 0, 0, L"F"}}));
    EXPECT_EQ(Shapes(L"Value: %s"),
              (std::vector<TokenShape>{{kLiteral, 0, 0, L"Value: "}, {TokenKind::ValueText, 0, 0, L""}}));
    EXPECT_EQ(Shapes(L"%q.Item.Name"), (std::vector<TokenShape>{{TokenKind::DisplayProperty, 0, 0, L".Item.Name"}}));
    EXPECT_TRUE(ParseTextFormat(L"").empty());
}

TEST(TextFormat, ALoneFinalPercentEndsTheTokens)
{
    EXPECT_EQ(Shapes(L"%"), std::vector<TokenShape>{});
    EXPECT_EQ(Shapes(L"abc%"), (std::vector<TokenShape>{{kLiteral, 0, 0, L"abc"}}));
    // A field with no digits is still a token, with mask 0 and shift 0; only the final % is
    // dropped.
    EXPECT_EQ(Shapes(L"%i%"), (std::vector<TokenShape>{{TokenKind::Decimal, 0, 0, L""}}));
}

struct IntegerCase {
    const wchar_t* format;
    std::uint32_t value;
    const wchar_t* text;
};

TEST(TextFormat, IntegersAreShownByTheirFields)
{
    // For the g field, 0x80402010 AND 0000FF00 is 0x2000, and shifted right by 8 that is 32. A
    // mask narrower than the value drops the rest: 12ABCDEF under FFFFFF is ABCDEF.
    const IntegerCase cases[] = {
        {L"[r=%i000000FF,g=%i0000FF00,b=%i00FF0000,a=%iFF000000]", 0x80402010, L"[r=16,g=32,b=64,a=128]"},
        {L"0x%hFFFFFFFF", 255, L"0x000000FF"},
        {L"#%hFFFFFF", 0x12ABCDEF, L"#ABCDEF"},
        {L"%iFFFFFFFF", 4294967295u, L"4294967295"},
        {L"%h0", 1234, L"0"},
        {L"(none)", 99, L"(none)"},
    };
    for (const IntegerCase& c : cases)
        EXPECT_EQ(IntegerText(ParseTextFormat(c.format), c.value), c.text) << c.format;
}

TEST(TextFormat, TextsGiveIntegersBackThroughTheFormat)
{
    // Reading is looser than writing: leading zeros, the 0x prefix and the letter case may differ
    // from what IntegerText gives, and leading blanks are passed over. A minus sign gives 0.
    const IntegerCase cases[] = {
        {L"[r=%i000000FF,g=%i0000FF00,b=%i00FF0000,a=%iFF000000]", 0x80402010, L"[r=16,g=32,b=64,a=128]"},
        {L"0x%hFFFFFFFF", 255, L"0x000000FF"},
        {L"0x%hFFFFFFFF", 255, L"0xFF"},
        {L"0x%hFFFFFFFF", 255, L"FF"},
        {L"0x%hFFFFFFFF", 255, L"x0ff"},
        {L"0x%hFFFFFFFF", 0x23456789, L"0x123456789"}, // the last eight digits
        {L"%iFFFFFFFF", 0, L"-5"},
        {L"%iFFFFFFFF", 12, L"12"},
        {L"%iFFFFFFFF", 12, L"  12"},
        {L"%h0", 0, L"FF"}, // a mask of 0 contributes nothing
    };
    for (const IntegerCase& c : cases)
        EXPECT_EQ(IntegerFromEntries(ReadAgainstFormat(ParseTextFormat(c.format), c.text)), c.value)
            << c.format << " " << testing::PrintToString(std::wstring(c.text));
}

TEST(TextFormat, PropertyValuesAreReadBetweenQuotes)
{
    // The two literals give no entry, so four tokens lead to two entries. The quotes are not part
    // of what is read, and the space inside Arial Black is kept.
    const auto entries =
        ReadAgainstFormat(ParseTextFormat(L"Name=%pName, Size=%pSize"), L"Name=\"Arial Black\", Size=\"12\"");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].text, L"Name");
    EXPECT_EQ(entries[0].read, L"Arial Black");
    EXPECT_EQ(entries[1].text, L"Size");
    EXPECT_EQ(entries[1].read, L"12");
}

} // namespace
} // namespace kinovane::properties
