// Character rules: what each form matches, how "and" and "or" bind, and
// what the parser leaves out of rules it cannot read whole.
#include "CharRule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kinovane {
namespace {

bool Evaluate(const char* rule, const wchar_t* text)
{
    CCharRule root;
    EXPECT_EQ(root.Parse(rule), 1) << rule;
    return root.Matches(text);
}

TEST(CharRule, MatchesTheCharactersItDescribes)
{
    const struct {
        const char* rule;
        std::vector<const wchar_t*> matching, other;
    } cases[] = {
        // The end of a member name: anything but a letter, digit or underscore.
        {"not(is(alphanum) or is(_))", {L".", L" ", L"("}, {L"a", L"7", L"_"}},
        {"is(%))", {L")"}, {L"(", L"%", L"a"}},
        {"in(,;)", {L",", L";"}, {L".", L"(", L""}},
        {"is(alpha)", {L"q", L"Z"}, {L"1", L"_", L""}},
        {"is(numeric)", {L"0", L"9"}, {L"a", L"."}},
        {"is(white)", {L" ", L"\t", L"\n"}, {L"x", L"_"}},
        // Words and class names in any case.
        {"NOT(Is(ALPHA))", {L"1", L"."}, {L"a"}},
        // A literal compares the whole text.
        {"is(ab)", {L"ab"}, {L"a", L"abc"}},
        // Inner parentheses belong to the argument, which is a nested rule.
        {"not(not(is(x)))", {L"x"}, {L"y"}},
        {"(is(x))", {L"x"}, {L"y"}},
        // Strictly left to right: (numeric or alpha) and is(a).
        {"is(numeric) or is(alpha) and is(a)", {L"a"}, {L"7", L"b"}},
        // (x or y) or z.
        {"is(x) or is(y) or is(z)", {L"x", L"y", L"z"}, {L"w"}},
        // The bare word "y" the text ends in is dropped, and the "or" with it.
        {"is(x) or y", {L"x"}, {L"y"}},
        // A leading operator is dropped.
        {"and is(x)", {L"x"}, {L"y"}},
        {"or in(xy)", {L"x", L"y"}, {L"z"}},
        // "not" of two rules is false.
        {"not(is(a) is(b))", {}, {L"a", L"c"}},
        // A word of 14 letters groups; one of 15 or more ends the parse.
        {"abcdefghijklmn(is(x))", {L"x"}, {L"y"}},
        {"abcdefghijklmno(is(x))", {}, {L"x"}},
        {"is(x) abcdefghijklmnopqrstu(is(y))", {L"x"}, {L"y"}},
    };
    for (const auto& c : cases) {
        for (const wchar_t* text : c.matching)
            EXPECT_TRUE(Evaluate(c.rule, text)) << c.rule << " for \"" << ::testing::PrintToString(std::wstring(text));
        for (const wchar_t* text : c.other)
            EXPECT_FALSE(Evaluate(c.rule, text)) << c.rule << " for " << ::testing::PrintToString(std::wstring(text));
    }
}

// A bare word reads the rest of the text in search of its argument: "a or b"
// is one empty group, which nothing satisfies; so is an empty rule.
TEST(CharRule, EmptyRulesMatchNothingAndAMissingOneIsRefused)
{
    for (const char* rule : {"a or b", "", "   ", "and", "or or"}) {
        CCharRule root;
        EXPECT_EQ(root.Parse(rule), 1) << rule;
        for (const wchar_t* text : {L"a", L"b", L" ", L"", L")"})
            EXPECT_FALSE(root.Matches(text)) << rule;
    }
    CCharRule ab;
    ab.Parse("a or b");
    ASSERT_EQ(ab.Children().size(), 1u);
    EXPECT_EQ(ab.Children()[0].GetKind(), CCharRule::Kind::Group);
    EXPECT_TRUE(ab.Children()[0].Children().empty());

    CCharRule missing;
    EXPECT_EQ(missing.Parse(nullptr), 0);
    EXPECT_TRUE(missing.Children().empty());
    EXPECT_FALSE(missing.Matches(L"a"));
    EXPECT_FALSE(CCharRule().Matches(nullptr));
}

// Arguments are bounded, and with them how deeply rules nest: hostile rules
// parse without exhausting the stack.
TEST(CharRule, DeeplyNestedAndUnclosedRulesParseWithinBounds)
{
    std::string nested;
    for (int i = 0; i < 20000; ++i)
        nested += "not(";
    nested += "is(x)";
    nested += std::string(20000, ')');
    const std::string rules[] = {nested, std::string(100000, '('), std::string(100000, '%'),
                                 "is(" + std::string(5000, 'x')};
    for (const std::string& rule : rules) {
        CCharRule root;
        EXPECT_EQ(root.Parse(rule.c_str()), 1);
        root.Matches(L"x");
    }
    // The literal keeps the first 256 bytes of its argument.
    CCharRule longLiteral;
    longLiteral.Parse(("is(" + std::string(300, 'x') + ")").c_str());
    ASSERT_EQ(longLiteral.Children().size(), 1u);
    EXPECT_EQ(longLiteral.Children()[0].Literal(), std::wstring(256, L'x'));
}

} // namespace
} // namespace kinovane
