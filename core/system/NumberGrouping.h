// Digit grouping of a locale ("3;0" = 1,234,567; "3;2;0" = 12,34,567) in the
// two forms the system uses, and a check of grouping typed by the user.
#pragma once
#include <windows.h>
#include <string_view>
#include <vector>

struct GroupSizes {
    std::vector<unsigned> sizes; // from the decimal separator leftwards
    bool repeatsLast = false;    // the last size applies to every further group
};

// The locale's grouping text (LOCALE_SGROUPING).
GroupSizes ParseGroupingText(std::string_view grouping);

// The locale's grouping text as the Grouping number of NUMBERFMT (3, 32, 30).
UINT GroupingFromLocaleText(const char* grouping) noexcept;

// True when every thousands separator in text sits between digit groups of the
// sizes given, in the integer part of one number ("1.234,5" in German), or
// when there is none; false for "1.5" in German, which is no grouped number
// but a number in the C form.
bool IsGroupingPlausible(std::wstring_view text, std::wstring_view thousandSeparator, const GroupSizes& groups);
