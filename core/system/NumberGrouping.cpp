#include "NumberGrouping.h"

namespace {

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

// The size the n-th group left of the decimal separator must have; 0 when
// the grouping has ended and the digits left of it are not grouped.
unsigned ExpectedGroupSize(const GroupSizes& groups, size_t n)
{
    if (n < groups.sizes.size())
        return groups.sizes[n];
    if (groups.repeatsLast && !groups.sizes.empty())
        return groups.sizes.back();
    return 0;
}

} // namespace

GroupSizes ParseGroupingText(std::string_view grouping)
{
    GroupSizes groups;
    for (char c : grouping) {
        if (c >= '0' && c <= '9')
            groups.sizes.push_back(static_cast<unsigned>(c - '0'));
    }
    // A closing 0 ("3;0") repeats the group before it; without it the last
    // group is the last one.
    if (!groups.sizes.empty() && groups.sizes.back() == 0) {
        groups.sizes.pop_back();
        groups.repeatsLast = true;
    }
    return groups;
}

UINT GroupingFromLocaleText(const char* grouping) noexcept
{
    if (grouping == nullptr)
        return 0;
    GroupSizes groups;
    try {
        groups = ParseGroupingText(grouping);
    } catch (...) {
        return 0;
    }
    // NUMBERFMT writes the sizes as decimal digits and marks a last group
    // that is not repeated with a closing 0.
    UINT value = 0;
    for (unsigned size : groups.sizes) {
        if (value >= 100000000u)
            break;
        value = value * 10 + size;
    }
    return groups.repeatsLast || groups.sizes.empty() ? value : value * 10;
}

bool IsGroupingPlausible(std::wstring_view text, std::wstring_view thousandSeparator, const GroupSizes& groups)
{
    if (thousandSeparator.empty())
        return true;
    size_t first = text.find(thousandSeparator);
    if (first == std::wstring_view::npos)
        return true;

    // The run of digits and separators around the first separator is the
    // integer part; a separator anywhere else (after the decimal separator,
    // in a second number) is no grouping. The decimal separator, never a digit
    // nor the thousands separator, ends the run.
    size_t begin = first;
    while (begin > 0 && IsDigit(text[begin - 1]))
        --begin;
    size_t end = first;
    while (end < text.size()) {
        if (IsDigit(text[end]))
            ++end;
        else if (text.substr(end, thousandSeparator.size()) == thousandSeparator)
            end += thousandSeparator.size();
        else
            break;
    }
    if (text.find(thousandSeparator, end) != std::wstring_view::npos)
        return false;

    // Split into groups and compare from the right.
    std::vector<size_t> lengths;
    size_t start = begin;
    for (;;) {
        size_t separator = text.substr(0, end).find(thousandSeparator, start);
        if (separator == std::wstring_view::npos) {
            lengths.push_back(end - start);
            break;
        }
        lengths.push_back(separator - start);
        start = separator + thousandSeparator.size();
    }
    for (size_t n = 0; n + 1 < lengths.size(); ++n) {
        size_t length = lengths[lengths.size() - 1 - n];
        if (ExpectedGroupSize(groups, n) == 0 || length != ExpectedGroupSize(groups, n))
            return false;
    }
    // The leftmost group holds at least one digit and no more than its place allows.
    unsigned leftmostLimit = ExpectedGroupSize(groups, lengths.size() - 1);
    return lengths.front() > 0 && (leftmostLimit == 0 || lengths.front() <= leftmostLimit);
}
