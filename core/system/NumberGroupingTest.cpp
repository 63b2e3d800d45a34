/*
 * Tests the conversion of a locale's grouping text to the NUMBERFMT number, and the check of
 * separators in typed numbers. ParseGroupingText is covered through both: the conversion calls it,
 * and the second test builds its group sizes with it.
 */
#include "NumberGrouping.h"
#include <gtest/gtest.h>
#include <string>

TEST(GroupingFromLocaleText, ConvertsToNumberFormatGrouping)
{
    struct Case {
        const char* text;
        UINT grouping;
    };
    // The closing 0 has opposite meanings in the two forms. In "3;0" it repeats the group and is
    // dropped, giving 3; "3" does not repeat, so it becomes 3 * 10 = 30.
    const Case cases[] = {
        {"3;0", 3}, {"3;2;0", 32}, {"3", 30}, {"3;2", 320}, {"0;0", 0}, {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(GroupingFromLocaleText(c.text), c.grouping);
    }
    EXPECT_EQ(GroupingFromLocaleText(nullptr), 0u);
}

TEST(IsGroupingPlausible, AcceptsSeparatorsOnlyBetweenWholeGroups)
{
    const GroupSizes western = ParseGroupingText("3;0");
    const GroupSizes indian = ParseGroupingText("3;2;0");
    const GroupSizes oneGroup = ParseGroupingText("3");
    struct Case {
        const wchar_t* text;
        const GroupSizes* groups;
        bool plausible;
    };
    // Groups are compared from the right. "12.34.567" splits into 2, 2 and 3 digits and fits the
    // Indian sizes, while "1.234.567" has three digits where two are due.
    const Case cases[] = {
        {L"1.5", &western, false},         {L"1234,5", &western, true}, // no separator at all
        {L"1.234", &western, true},        {L"-12.345.678,9", &western, true},
        {L"1.234.5", &western, false},     {L"1234.567", &western, false}, // leftmost group too long
        {L".5", &western, false},                                          // no digit before
        {L"1.234,5.6", &western, false},                                   // a separator after the number
        {L"1.234 5.678", &western, false},                                 // a second number
        {L"12.34.567", &indian, true},     {L"1.234.567", &indian, false},
        {L"1234.567", &oneGroup, true}, // left of the one group nothing is grouped
        {L"1.234.567", &oneGroup, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsGroupingPlausible(c.text, L".", *c.groups), c.plausible);
    }
}
