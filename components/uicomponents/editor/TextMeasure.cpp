#include "TextMeasure.h"

#include <algorithm>

namespace kinovane::editor {

namespace {

int NextTabStop(int x, int tabWidth) noexcept
{
    const int tab = std::max(tabWidth, 1);
    return (x / tab + 1) * tab;
}

int RunWidth(HDC dc, const char* text, int count) noexcept
{
    SIZE size = {};
    if (count > 0)
        GetTextExtentPoint32A(dc, text, count, &size);
    return size.cx;
}

// The widths of each prefix of a run without tabs, offset by x. The system
// gives them per character: a run with double-byte characters is measured
// prefix by prefix instead, so that every byte gets its own width.
void RunPrefixWidths(HDC dc, const char* text, int count, int x, int* widths) noexcept
{
    const bool singleBytes =
        std::none_of(text, text + count, [](char c) { return IsDBCSLeadByte(static_cast<BYTE>(c)) != FALSE; });
    SIZE size = {};
    if (singleBytes && GetTextExtentExPointA(dc, text, count, 0, nullptr, widths, &size)) {
        for (int k = 0; k < count; ++k)
            widths[k] += x;
        return;
    }
    for (int k = 0; k < count; ++k)
        widths[k] = x + RunWidth(dc, text, k + 1);
}

} // namespace

int TabbedWidth(HDC dc, const char* text, int count, int tabWidth) noexcept
{
    int x = 0, start = 0;
    for (int i = 0; i < count; ++i) {
        if (text[i] != '\t')
            continue;
        x = NextTabStop(x + RunWidth(dc, text + start, i - start), tabWidth);
        start = i + 1;
    }
    return x + RunWidth(dc, text + start, count - start);
}

void TabbedPrefixWidths(HDC dc, const char* text, int count, int tabWidth, std::vector<int>& widths)
{
    widths.assign(static_cast<size_t>(std::max(count, 0)), 0);
    int x = 0, start = 0;
    for (int i = 0; i <= count; ++i) {
        if (i < count && text[i] != '\t')
            continue;
        if (i > start) {
            RunPrefixWidths(dc, text + start, i - start, x, widths.data() + start);
            x = widths[static_cast<size_t>(i - 1)];
        }
        if (i < count) {
            x = NextTabStop(x, tabWidth);
            widths[static_cast<size_t>(i)] = x;
        }
        start = i + 1;
    }
}

} // namespace kinovane::editor
